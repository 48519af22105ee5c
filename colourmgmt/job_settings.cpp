/*
 * Reads, writes and compares the work, preview, printer and job settings on top of the shared
 * CSettings base. Values go through the stream without tags, so SaveValues and LoadValues of a
 * class must keep the same field order, and fields added later are read only above a version
 * threshold. The preview and job classes work out scaleX and scaleY from target and source sizes
 * instead of streaming them, which is why their loading ends with recomputeScale. The comparisons
 * answer 0 for alike and non-zero for different, also when the other object is of another class.
 */
#include "colourmgmt/job_settings.h"

#include <algorithm>
#include <cmath>

namespace {

// Both factors from the target and source sizes (steps 1 to 3 of both classes); answers whether
// both were 0 before they were made usable.
bool scaleFactors(double sizeX, double sizeY, double sourceWidth, double sourceHeight,
                  bool keepAspect, double& scaleX, double& scaleY) {
    // A target size of 0 means "not given" and yields factor 0 for now. The source sizes are
    // divisors, so both callers return early when either is 0.
    scaleX = sizeX != 0 ? sizeX / sourceWidth : 0.0;
    scaleY = sizeY != 0 ? sizeY / sourceHeight : 0.0;
    // The smaller factor wins so that the result fits inside the target: 200 x 100 from a 100 x
    // 100 source gives 2 and 1, and both become 1.
    if (keepAspect && scaleX > 0 && scaleY > 0) scaleX = scaleY = std::min(scaleX, scaleY);
    bool bothZero = scaleX == 0 && scaleY == 0;
    if (bothZero) {
        scaleX = scaleY = 1.0;
    } else if (scaleX == 0) {
        // One side given alone sets the scale of both, whether or not the aspect is kept.
        scaleX = scaleY;
    } else if (scaleY == 0) {
        scaleY = scaleX;
    }
    return bothZero;
}

// Rounds to two decimals, with an exact half going down: 0.126 gives floor(13.0999) and so 0.13,
// while 0.125 gives floor(12.9999) and so 0.12.
double toHundredths(double v) {
    return std::floor(v * 100.0 + 0.4999) * 0.01;
}

}  // namespace

// Leaves all four outputs untouched when the box is not valid, so the callers keep their defaults.
// The origin is the lower left corner, as y grows upwards.
bool SettingsSourceBox::fill(double& width, double& height, double& originX,
                             double& originY) const {
    if (!valid) return false;
    width = right - left;
    height = top - bottom;
    originX = left;
    originY = bottom;
    return true;
}

// --- work ---

CWorkSettings::CWorkSettings() {
    streamName = "Work";
    keyWord = "SettingsDir";
    flags |= 0x4 | 0x8;
}

bool CWorkSettings::SaveValues(SettingsStream& file) {
    beginSave(file, CURRENT_VERSION, nullptr);
    writeText(file, comment);
    writeI32(file, workValue);
    return endSave();
}

void CWorkSettings::LoadValues(SettingsStream& file) {
    ReadData(file, nullptr, 0);
    // An older stream ends before these fields; reading them regardless would run past its data,
    // so they keep the value they had.
    if (version > 1) ReadString(file, comment);
    if (version > 2) readI32(file, workValue);
}

// Only workValue counts; a different comment alone still compares as alike.
int CWorkSettings::CompareValues(const CSettings& other) {
    const CWorkSettings* o = cm_sameClass(*this, other);
    return !o || workValue != o->workValue;
}

// --- preview ---

CPreviewSettings::CPreviewSettings(const SettingsSourceBox* box) {
    streamName = "Preview";
    keyWord = "SettingsDir";
    if (box && box->fill(sourceWidth, sourceHeight, originX, originY)) fromSource = 0;
}

void CPreviewSettings::recomputeScale() {
    // Without a source size the factors stay as they were.
    if (sourceWidth == 0 || sourceHeight == 0) return;
    scaleFactors(sizeX, sizeY, sourceWidth, sourceHeight, keepAspect != 0, scaleX, scaleY);
}

void CPreviewSettings::LoadValues(SettingsStream& file) {
    ReadData(file, nullptr, 0);
    readF64(file, sizeY);
    readF64(file, sizeX);
    readI32(file, depth);
    readI32(file, keepAspect);
    // Has to follow the reads, since it needs the sizes and keepAspect just loaded.
    recomputeScale();
}

bool CPreviewSettings::SaveValues(SettingsStream& file) {
    beginSave(file, CURRENT_VERSION, &DATA_SIZE);
    writeF64(file, sizeY);
    writeF64(file, sizeX);
    writeI32(file, depth);
    writeI32(file, keepAspect);
    return endSave();
}

// --- printer ---

CPrinterSettings::CPrinterSettings() {
    streamName = "Printer";
    keyWord = "SettingsDir";
}

void CPrinterSettings::LoadValues(SettingsStream& file) {
    ReadData(file, nullptr, 0);
    // The list order is the stream order, not the order of the names, and must match SaveValues.
    for (int32_t* v : {&printerB, &printerC, &printerE, &printerF, &printerLimit, &printerH})
        readI32(file, *v);
    readF64(file, resolutionX);
    for (int32_t* v : {&countB, &countA, &printerA, &printerG})
        readI32(file, *v);
    ReadString(file, printerText1);
    if (version > 1) ReadString(file, comment);
    if (version > 2) readI32(file, printerI);
    if (version > 3)
        readF64(file, resolutionY);
    else
        resolutionY = resolutionX;
    if (version > 4) {
        ReadString(file, printerText2);
        readI32(file, printerJ);
    }
    if (version > 5) readI32(file, printerK);
    if (version > 6) readI32(file, printerD);
}

bool CPrinterSettings::SaveValues(SettingsStream& file) {
    beginSave(file, CURRENT_VERSION, &DATA_SIZE);
    for (int32_t v : {printerB, printerC, printerE, printerF, printerLimit, printerH})
        writeI32(file, v);
    writeF64(file, resolutionX);
    for (int32_t v : {countB, countA, printerA, printerG})
        writeI32(file, v);
    writeText(file, printerText1);
    writeText(file, comment);
    writeI32(file, printerI);
    writeF64(file, resolutionY);
    writeText(file, printerText2);
    writeI32(file, printerJ);
    writeI32(file, printerK);
    writeI32(file, printerD);
    return endSave();
}

int CPrinterSettings::CompareAll(const CSettings& other) {
    const CPrinterSettings* o = cm_sameClass(*this, other);
    if (!o) return 1;
    // This object's flags alone decide which optional fields take part: 0x100 takes printerG out,
    // while the three high bits below bring printerI, printerJ and printerK in.
    if (!(flags & 0x100) && printerG != o->printerG) return 1;
    if (countA != o->countA || countB != o->countB || printerLimit != o->printerLimit ||
        printerH != o->printerH || printerC != o->printerC || resolutionX != o->resolutionX ||
        resolutionY != o->resolutionY)
        return 1;
    if ((flags & 0x100000) && printerI != o->printerI) return 1;
    if ((flags & 0x200000) && printerJ != o->printerJ) return 1;
    if ((flags & 0x400000) && printerK != o->printerK) return 1;
    return 0;
}

// --- job ---

CJobSettings::CJobSettings(const SettingsSourceBox* box) {
    streamName = "Job";
    keyWord = "SettingsDir";
    flags |= JOB_FLAG_SOURCE_SIZE | JOB_FLAG_KEEP_ASPECT | 0x40000 | 0x1000000;
    flags &= ~(0x2 | 0x8 | 0x400);
    // jobC is taken from the box only together with its sizes, so an invalid box changes nothing
    // here.
    if (box && box->fill(sourceWidth, sourceHeight, originX, originY)) jobC = box->jobC;
}

// The source size flag overrides any target size and forces factors of 1. Otherwise scale is a
// fallback for when no target size is given: 0.5 on a 200 x 100 source gives 100 x 50. A second
// call then finds those sizes and arrives at 0.5 again. If only the height is given, the factors
// follow it but width stays 0.
void CJobSettings::recomputeScale() {
    if (sourceWidth == 0 || sourceHeight == 0) return;
    bool bothZero = scaleFactors(width, height, sourceWidth, sourceHeight,
                                 (flags & JOB_FLAG_KEEP_ASPECT) != 0, scaleX, scaleY);
    if (flags & JOB_FLAG_SOURCE_SIZE) {
        width = sourceWidth;
        height = sourceHeight;
        scaleX = scaleY = 1.0;
    } else if (bothZero && scale > 0) {
        scaleX = scaleY = scale;
        if (width == 0 && height == 0) {
            width = scale * sourceWidth;
            height = scale * sourceHeight;
        }
    }
}

void CJobSettings::LoadValues(SettingsStream& file) {
    ReadData(file, nullptr, 0);
    for (double* v : {&sourceHeight, &sourceWidth, &height, &width, &jobD, &jobE})
        readF64(file, *v);
    readI32(file, jobB);
    readI32(file, jobA);
    ReadString(file, jobText1);
    if (version > 1) ReadString(file, comment);
    if (version > 2) {
        readF64(file, marginA);
        readF64(file, marginB);
        readI32(file, jobH);
        readI32(file, jobI);
    }
    if (version > 3) ReadString(file, jobText2);
    if (version > 4) {
        readF64(file, jobF);
        readF64(file, jobG);
    }
    if (version > 5) readF64(file, scale);
    if (version > 6) {
        // The length of steps is part of the stream layout, so changing it shifts everything read
        // after it.
        for (double& v : steps)
            readF64(file, v);
        ReadString(file, jobText4);
        readI32(file, jobC);
    }
    recomputeScale();
}

bool CJobSettings::SaveValues(SettingsStream& file) {
    // Comes before the first write because it may replace width and height, which are streamed.
    recomputeScale();
    beginSave(file, CURRENT_VERSION, &DATA_SIZE);
    for (double v : {sourceHeight, sourceWidth, height, width, jobD, jobE})
        writeF64(file, v);
    writeI32(file, jobB);
    writeI32(file, jobA);
    writeText(file, jobText1);
    writeText(file, comment);
    writeF64(file, marginA);
    writeF64(file, marginB);
    writeI32(file, jobH);
    writeI32(file, jobI);
    writeText(file, jobText2);
    writeF64(file, jobF);
    writeF64(file, jobG);
    writeF64(file, scale);
    for (double v : steps)
        writeF64(file, v);
    writeText(file, jobText4);
    writeI32(file, jobC);
    return endSave();
}

int CJobSettings::CompareValues(const CSettings& other) {
    const CJobSettings* o = cm_sameClass(*this, other);
    if (!o) return 1;
    if ((flags & 0xA) != (o->flags & 0xA) || (flags & 0x10) != (o->flags & 0x10)) return 1;
    // When both jobs keep the aspect, their sizes are not compared at all.
    if ((flags & JOB_FLAG_KEEP_ASPECT) && (o->flags & JOB_FLAG_KEEP_ASPECT)) return 0;
    // The ratio height / width; a zero width has none, and two of them are alike.
    if (width == 0 || o->width == 0) return (width == 0) != (o->width == 0);
    // Only the shape matters: 200 x 100 and 400 x 200 both give 0.5 and are alike.
    return height / width != o->height / o->width;
}

int CJobSettings::CompareAll(const CSettings& other) {
    const CJobSettings* o = cm_sameClass(*this, other);
    if (!o) return 1;
    // Rounds this object's own size in place, so a comparison can change the stored width and
    // height; the other object is rounded only on the fly.
    width = toHundredths(width);
    height = toHundredths(height);
    for (int32_t bits : {0xA, 0x10000, 0x10, 0x20, 0x100, 0x40})
        if ((flags & bits) != (o->flags & bits)) return 1;
    // Bit 0x20000 matters only with one of these three bits set. Testing this object's flags is
    // enough, as the loop above has already found the three equal in both.
    if ((flags & (0x10 | 0x40 | 0x100)) && (flags & 0x20000) != (o->flags & 0x20000)) return 1;
    if (jobF != toHundredths(o->jobF) || jobG != o->jobG) return 1;
    // Both sides have gone through the same rounding, so the exact comparison of doubles ignores
    // differences that vanish at two decimals.
    if (height != toHundredths(o->height) || width != toHundredths(o->width)) return 1;
    if (jobD != o->jobD || jobE != o->jobE) return 1;
    // With equal jobB, marginA counts only from 2 upwards and jobH is not looked at.
    if (jobB == o->jobB) return jobB >= 2 && marginA != o->marginA;
    return jobH != o->jobH || marginA != o->marginA;
}

/*
 * Loads, saves and compares three groups of job settings. Nothing but position tells the fields of
 * a stream apart in these calls, so each load must read in the order its save writes. A save
 * writes the current layout in full; a load tests the version before reading fields that later
 * layouts added, and an older stream leaves those members as they were. The comparisons give 0 for
 * equal and 1 for different, and an object of another class counts as different.
 */
#include "colourmgmt/colour_settings.h"

#include <algorithm>

#include "colourmgmt/halftone.h"

// --- colour correction ---

CColorSettings::CColorSettings() {
    streamName = "Color";
    keyWord = "SettingsDir";
}

void CColorSettings::LoadValues(SettingsStream& file) {
    ReadData(file, nullptr, 0);
    for (int32_t& v : brightness)
        readI32(file, v);
    for (int32_t& v : contrast)
        readI32(file, v);
    for (double& v : gamma)
        readF64(file, v);
    readI32(file, ucrPercent);
    readI32(file, blackGenPercent);
    if (version > 1) ReadString(file, comment);
}

bool CColorSettings::SaveValues(SettingsStream& file) {
    // The fixed numbers make up DATA_SIZE: 16 bytes of brightness, 16 of contrast, 32 of gamma and
    // 8 for the two percentages, 72 in all. The comment text is not counted.
    beginSave(file, CURRENT_VERSION, &DATA_SIZE);
    for (int32_t v : brightness)
        writeI32(file, v);
    for (int32_t v : contrast)
        writeI32(file, v);
    for (double v : gamma)
        writeF64(file, v);
    writeI32(file, ucrPercent);
    writeI32(file, blackGenPercent);
    writeText(file, comment);
    return endSave();
}

int CColorSettings::CompareAll(const CSettings& other) {
    const CColorSettings* o = cm_sameClass(*this, other);
    if (!o) return 1;
    if (blackGenPercent != o->blackGenPercent || ucrPercent != o->ucrPercent) return 1;
    // All four inks are compared even when they are linked, so two objects that differ in ink 3
    // alone count as different. The doubles must match exactly, and a NaN gamma differs even from
    // itself.
    for (size_t i = 0; i < 4; ++i)
        if (gamma[i] != o->gamma[i] || brightness[i] != o->brightness[i] ||
            contrast[i] != o->contrast[i])
            return 1;
    return (flags & COLOR_FLAG_LINKED) != (o->flags & COLOR_FLAG_LINKED);
}

// --- halftone raster ---

CRasterSettings::CRasterSettings() {
    streamName = "Raster";
    keyWord = "SettingsDir";
    const HalftoneMethod* method = halftone_row(HALFTONE_DEFAULT_ROW);
    methodName = method->name;
    // The code fills the whole flags word, so this must come before the blending bit is set or
    // cleared; the ini value then overrides whatever the code held in that bit.
    flags = int32_t(method->code);
    if (cm_iniInt(CM_INI_SECTION, "AutoBlend", 1))
        flags |= RASTER_FLAG_AUTOBLEND;
    else
        flags &= ~RASTER_FLAG_AUTOBLEND;
    imageCut = std::clamp(cm_iniInt(CM_INI_SECTION, "ImageCut", 0), 0, 50);
}

void CRasterSettings::LoadValues(SettingsStream& file) {
    ReadData(file, nullptr, 0);
    // The stream holds the angles first, the object the frequencies.
    for (double& v : angle)
        readF64(file, v);
    for (double& v : frequency)
        readF64(file, v);
    ReadString(file, methodName);
    ReadString(file, name);
    if (version > 1) ReadString(file, comment);
    // Versions 1 and 2 hold no image cut: a new object then keeps the value its constructor took
    // from the ini file.
    if (version > 2) readI32(file, imageCut);
}

bool CRasterSettings::SaveValues(SettingsStream& file) {
    beginSave(file, CURRENT_VERSION, &DATA_SIZE);
    for (double v : angle)
        writeF64(file, v);
    for (double v : frequency)
        writeF64(file, v);
    writeText(file, methodName);
    writeText(file, name);
    writeText(file, comment);
    writeI32(file, imageCut);
    return endSave();
}

int CRasterSettings::CompareValues(const CSettings& other) {
    const CRasterSettings* o = cm_sameClass(*this, other);
    if (!o) return 1;
    // Angles, frequencies and method play no part here; CompareAll looks at those.
    return (flags & RASTER_FLAG_AUTOBLEND) != (o->flags & RASTER_FLAG_AUTOBLEND);
}

int CRasterSettings::CompareAll(const CSettings& other) {
    const CRasterSettings* o = cm_sameClass(*this, other);
    if (!o) return 1;
    if (methodName != o->methodName || name != o->name || imageCut != o->imageCut) return 1;
    for (size_t i = 0; i < 4; ++i)
        if (frequency[i] != o->frequency[i] || angle[i] != o->angle[i]) return 1;
    // The mask is 0x6. A difference in another flag bit, or in the comment, still leaves the
    // rasters equal.
    const int32_t compared = 0x2 | RASTER_FLAG_AUTOBLEND;
    return (flags & compared) != (o->flags & compared);
}

// --- profiles and intents of the conversion tables ---

CQualSettings::CQualSettings() {
    streamName = "Quality";
    keyWord = "SettingsDir";
    flags = 0x4;
}

void CQualSettings::LoadValues(SettingsStream& file) {
    ReadData(file, nullptr, 0);
    ReadString(file, comment);
    for (std::string* s : {&outputProfile, &altOutputProfile, &rgbProfile1, &rgbProfile2,
                           &grayProfile1, &grayProfile2, &cmykProfile1, &cmykProfile2})
        ReadString(file, *s);
    for (std::string& s : spareTexts)
        ReadString(file, s);
    // Later layouts only append: linearisation files from version 2, intents from 3, the quality
    // mode from 4. A new field belongs at the end, with a higher CURRENT_VERSION and a test of its
    // own.
    if (version > 1)
        for (std::string* s : {&rgbLinearisation1, &rgbLinearisation2, &grayLinearisation1,
                               &grayLinearisation2, &cmykLinearisation1, &cmykLinearisation2})
            ReadString(file, *s);
    if (version > 2)
        for (int32_t* v :
             {&rgbIntent1, &rgbIntent2, &cmykIntent1, &cmykIntent2, &grayIntent1, &grayIntent2})
            readI32(file, *v);
    if (version > 3) readI32(file, qualityMode);
}

bool CQualSettings::SaveValues(SettingsStream& file) {
    beginSave(file, CURRENT_VERSION, &DATA_SIZE);
    writeText(file, comment);
    for (const std::string* s : {&outputProfile, &altOutputProfile, &rgbProfile1, &rgbProfile2,
                                 &grayProfile1, &grayProfile2, &cmykProfile1, &cmykProfile2})
        writeText(file, *s);
    for (const std::string& s : spareTexts)
        writeText(file, s);
    for (const std::string* s : {&rgbLinearisation1, &rgbLinearisation2, &grayLinearisation1,
                                 &grayLinearisation2, &cmykLinearisation1, &cmykLinearisation2})
        writeText(file, *s);
    // The intents run RGB, CMYK, grey, but the profiles run RGB, grey, CMYK. Changing either order
    // here or in LoadValues would put stored values into the wrong members.
    for (int32_t v : {rgbIntent1, rgbIntent2, cmykIntent1, cmykIntent2, grayIntent1, grayIntent2})
        writeI32(file, v);
    writeI32(file, qualityMode);
    return endSave();
}

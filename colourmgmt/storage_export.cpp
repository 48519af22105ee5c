/*
 * Translates a calibration file and a colour-correction file into settings objects and saves these
 * as streams of one new compound file. Each input is first decoded into a record, and the take
 * functions then copy that record over objects that already hold their defaults. The storage is
 * made only after this, and it reaches the disk when its root is released.
 */
#include "colourmgmt/storage_export.h"

#include <memory>
#include <string>
#include <vector>

#include "colourmgmt/blockfile/block_file.h"
#include "colourmgmt/calib_settings.h"
#include "colourmgmt/colour_settings.h"
#include "colourmgmt/settings_storage.h"

namespace {

// Sets or clears bits exactly as the condition says.
void setBits(int32_t& word, int32_t bits, bool on) {
    word = on ? (word | bits) : (word & ~bits);
}

// The body must be exactly the size the version prescribes. rec is decoded only after the file has
// been read in full, so a null path or a failed read leaves it alone.
bool readColourCorrection(const char* path, ColourCorrectionRecord& rec) {
    std::vector<uint8_t> body(COLOUR_CORRECTION_BODY);
    return path &&
           cm_readRawSettingsFile(path, BLOCK_MAGIC_COLOUR_CORRECTION, 1, body.data(),
                                  body.size()) == 0 &&
           blk_decodeColourCorrection(body, rec);
}

// The newest version the file holds; older ones know no colour management.
bool readCalibration(const char* path, CalibrationRecord& rec) {
    if (!path) return false;
    struct Version {
        uint32_t number;
        size_t size;
    };
    // The reader accepts one version per call, so the file is tried as 3, then 2, then 1. A
    // version 2 file fails the first try on its version number and is read by the second.
    for (Version v : {Version{3, CALIBRATION_BODY_V3}, Version{2, CALIBRATION_BODY_V2},
                      Version{1, CALIBRATION_BODY_V1}}) {
        std::vector<uint8_t> body(v.size);
        if (cm_readRawSettingsFile(path, BLOCK_MAGIC_CALIBRATION, v.number, body.data(),
                                   body.size()) != 0)
            continue;
        blk_decodeCalibration(body, rec);
        // A version 2 body does carry an output profile name. It is dropped together with the
        // flag, so that neither reaches the settings objects.
        if (v.number < 3) {
            rec.flags &= ~CAL_FLAG_COLOUR_MANAGEMENT;
            rec.outputProfile.clear();
        }
        return true;
    }
    return false;
}

void takeColourCorrection(const ColourCorrectionRecord& rec, CColorSettings& colour) {
    for (size_t i = 0; i < 4; ++i) {
        colour.brightness[i] = rec.brightness[i];
        colour.contrast[i] = rec.contrast[i];
        // The settings hold the reciprocal of the file's gamma: 2.0 becomes 0.5. A gamma of 0
        // stays 0 instead of dividing by zero.
        colour.gamma[i] = rec.gamma[i] == 0.0f ? 0.0 : 1.0 / double(rec.gamma[i]);
    }
    // The two percentages count only when their flag is set; otherwise the object keeps its
    // default. The bits below are different: a clear flag in the file also clears a bit that the
    // defaults had set.
    if (rec.flags & CC_FLAG_BLACK_GENERATION) colour.blackGenPercent = rec.blackGeneration;
    if (rec.flags & CC_FLAG_UCR) colour.ucrPercent = rec.underColourRemoval;
    setBits(colour.flags, COLOR_FLAG_LINKED, rec.flags & CC_FLAG_ALL_CHANNELS);
    setBits(colour.flags, COLOR_FLAG_BLACK_OVERPRINT, rec.flags & CC_FLAG_BLACK_OVERPRINT);
}

// Copies the four ink curves point by point, widening the file's 16-bit densities, and makes the
// linked and profile bits follow the file in both directions.
void takeCalibration(const CalibrationRecord& rec, CCalibSettings& calib) {
    for (size_t ink = 0; ink < 4; ++ink)
        for (size_t j = 0; j < size_t(CALIB_POINTS); ++j)
            calib.curves[ink][j] = rec.density[ink][j];
    setBits(calib.flags, CALIB_FLAG_LINKED, rec.flags & CAL_FLAG_ALL_CHANNELS);
    setBits(calib.flags, CALIB_FLAG_PROFILES, rec.flags & CAL_FLAG_COLOUR_MANAGEMENT);
}

// Kind 1 is the bitmap entry, kind 2 the vector entry of each colour space; the grey tables
// follow the RGB entries.
void takeProfiles(const CalibrationRecord& rec, CQualSettings& quality) {
    // One row ties a calibration flag to the quality bits it switches and to the one or two names
    // it fills. text refers into rec, so the table must not outlive the record. CMYK rows have no
    // grey partner and leave the second target null.
    struct Entry {
        uint32_t calFlag;
        int32_t qualFlags;
        const std::string& text;
        std::string* targets[2];
    };
    const Entry entries[] = {
        {CAL_FLAG_RGB_ICC_BITMAP,
         qual_managedFlag(TABLE_RGB_1) | qual_managedFlag(TABLE_GRAY_1),
         rec.rgbIccBitmap,
         {&quality.rgbProfile1, &quality.grayProfile1}},
        {CAL_FLAG_RGB_ICC_VECTOR,
         qual_managedFlag(TABLE_RGB_2) | qual_managedFlag(TABLE_GRAY_2),
         rec.rgbIccVector,
         {&quality.rgbProfile2, &quality.grayProfile2}},
        {CAL_FLAG_CMYK_ICC_BITMAP,
         qual_managedFlag(TABLE_CMYK_1),
         rec.cmykIccBitmap,
         {&quality.cmykProfile1, nullptr}},
        {CAL_FLAG_CMYK_ICC_VECTOR,
         qual_managedFlag(TABLE_CMYK_2),
         rec.cmykIccVector,
         {&quality.cmykProfile2, nullptr}},
        {CAL_FLAG_RGB_LIN_BITMAP,
         qual_lineariseFlag(TABLE_RGB_1) | qual_lineariseFlag(TABLE_GRAY_1),
         rec.rgbLinBitmap,
         {&quality.rgbLinearisation1, &quality.grayLinearisation1}},
        {CAL_FLAG_RGB_LIN_VECTOR,
         qual_lineariseFlag(TABLE_RGB_2) | qual_lineariseFlag(TABLE_GRAY_2),
         rec.rgbLinVector,
         {&quality.rgbLinearisation2, &quality.grayLinearisation2}},
        {CAL_FLAG_CMYK_LIN_BITMAP,
         qual_lineariseFlag(TABLE_CMYK_1),
         rec.cmykLinBitmap,
         {&quality.cmykLinearisation1, nullptr}},
        {CAL_FLAG_CMYK_LIN_VECTOR,
         qual_lineariseFlag(TABLE_CMYK_2),
         rec.cmykLinVector,
         {&quality.cmykLinearisation2, nullptr}},
    };
    // This bit is set for every calibration file that was read, even when readCalibration has
    // emptied the profile name.
    quality.flags |= QUAL_FLAG_OUTPUT_PROFILE;
    for (const Entry& e : entries) {
        setBits(quality.flags, e.qualFlags, rec.flags & e.calFlag);
        // The name is copied even when its flag is clear; the flag bits alone then say that it is
        // not in use.
        for (std::string* target : e.targets)
            if (target) *target = e.text;
    }
    quality.outputProfile = rec.outputProfile;
}

}  // namespace

int cm_exportSettingsStorage(const char* storagePath, const char* calibrationPath,
                             const char* colourCorrectionPath) {
    CQualSettings quality;
    CCalibSettings calib;
    CColorSettings colour;
    CRasterSettings raster;

    // Both inputs are optional. A take function runs only after a successful read, so a missing
    // file leaves the defaults of its objects in place.
    ColourCorrectionRecord correction;
    if (readColourCorrection(colourCorrectionPath, correction))
        takeColourCorrection(correction, colour);
    CalibrationRecord calibration;
    if (readCalibration(calibrationPath, calibration)) {
        takeCalibration(calibration, calib);
        takeProfiles(calibration, quality);
    }

    if (!storagePath) return EXPORT_ERR_CREATE;
    StorageHandle root;
    // With releaseAfter 0 the root stays open in this handle, which the streams below need.
    if (!cm_createStorageFile(&root, storagePath, 0, CM_STGM_CREATE)) return EXPORT_ERR_CREATE;
    for (CSettings* object : {static_cast<CSettings*>(&quality), static_cast<CSettings*>(&calib),
                              static_cast<CSettings*>(&colour), static_cast<CSettings*>(&raster)}) {
        SettingsStream* stream =
            cm_createStream(&root, object->streamName.c_str(), 0, CM_STGM_CREATE);
        // An object whose stream cannot be made is passed over, and the others are still saved.
        if (!stream) continue;
        object->SaveValues(*stream);
        cm_closeStream(&root, stream);
    }
    // The file is written by this release, so only here is it known whether it reached the disk.
    // Leaving it to the handle's destructor would lose that answer.
    return cm_releaseStorageFile(&root) == CM_STORAGE_OK ? EXPORT_OK : EXPORT_ERR_CREATE;
}

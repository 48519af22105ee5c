/*
 * Holds four linearisation curves in percent, loads them from a settings stream or a RIP
 * calibration file, compares them and turns them into line segments. Both sources end in the same
 * 32-bit curves; saving writes the settings stream form.
 */
#include "colourmgmt/calib_settings.h"

#include <string>

#include "colourmgmt/blockfile/block_file.h"

CCalibSettings::CCalibSettings() {
    streamName = "Calibration";
    keyWord = "Linearisation";
    flags |= CALIB_FLAG_PROFILES;
    // The starting curve is the identity: 0, 10, ..., 100, as points is 11.
    for (auto& ink : curves)
        for (int j = 0; j < CALIB_POINTS; ++j)
            ink[size_t(j)] = (points - 1) * j;
}

void CCalibSettings::LoadValues(SettingsStream& file) {
    ReadData(file, nullptr, 0);
    // Seeking to 8 passes the magic and version words. A short file ends the load early, and
    // points not yet reached keep their former values.
    if (uint32_t(version) == BLOCK_MAGIC_CALIBRATION) {
        // Only the first 100 bytes of a calibration file count, so every version of it loads.
        if (!file.seek(8)) return;
        int32_t fileFlags = 0;
        if (!readI32(file, fileFlags)) return;
        if (fileFlags & int32_t(CAL_FLAG_ALL_CHANNELS))
            flags |= CALIB_FLAG_LINKED;
        else
            flags &= ~CALIB_FLAG_LINKED;
        for (auto& ink : curves)
            for (int32_t& v : ink) {
                int16_t point = 0;
                if (!readI16(file, point)) return;
                v = point;
            }
        return;
    }
    for (auto& ink : curves)
        for (int32_t& v : ink)
            readI32(file, v);
    // This text sits between the curves and the comment, so it must be read to reach the comment.
    std::string discarded;
    ReadString(file, discarded);
    if (version > 1) ReadString(file, comment);
}

bool CCalibSettings::SaveValues(SettingsStream& file) {
    beginSave(file, CURRENT_VERSION, &DATA_SIZE);
    for (const auto& ink : curves)
        for (int32_t v : ink)
            writeI32(file, v);
    writeText(file, std::string());
    writeText(file, comment);
    return endSave();
}

int CCalibSettings::CompareValues(const CSettings& other) {
    const CCalibSettings* o = cm_sameClass(*this, other);
    if (!o) return 1;
    if (curves != o->curves) return 1;
    return (flags & CALIB_FLAG_LINKED) != (o->flags & CALIB_FLAG_LINKED);
}

int CCalibSettings::CompareAll(const CSettings& other) {
    const CCalibSettings* o = cm_sameClass(*this, other);
    if (!o) return 1;
    if ((flags & CALIB_FLAG_PROFILES) != (o->flags & CALIB_FLAG_PROFILES)) return 1;
    // With profiles in use on both sides the curves have no effect, so differences in them do not
    // count.
    if (flags & CALIB_FLAG_PROFILES) return 0;
    return CompareValues(other);
}

bool CCalibSettings::curveSegments(int ink, double slope[CALIB_POINTS], double offset[CALIB_POINTS],
                                   bool inverted) const {
    if (ink < 0 || ink >= CALIB_INKS) return false;
    const auto& p = curves[size_t(ink)];
    // The values are put in offset to save an array. Step j needs y[j] and y[j + 1], so
    // overwriting offset[j] last is harmless. Points 30 and 42 at j = 3 and 4 give slope 1.2 and
    // offset 0.30 - 0.36 = -0.06; at p = 0.35 that yields 0.36.
    double* y = offset;
    for (int j = 0; j < CALIB_POINTS; ++j)
        y[j] = inverted ? (100.0 - p[size_t(CALIB_POINTS - 1 - j)]) / 100.0 : p[size_t(j)] / 100.0;
    for (int j = 0; j < CALIB_POINTS - 1; ++j) {
        slope[j] = (y[j + 1] - y[j]) * 10.0;
        offset[j] = y[j] - j * slope[j] / 10.0;
    }
    // Entry 10 keeps the end value as its offset, so p = 1 looked up at index 10 gives the last
    // point.
    slope[CALIB_POINTS - 1] = 0.0;
    return true;
}

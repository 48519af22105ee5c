// The row encoders and the helpers every printer driver uses.
#include "rip/drivers/drv_shared.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstring>

#include "core/array.h"
#include "core/colour_entry.h"
#include "plugins/framework/pf_services.h"
#include "plugins/framework/plugin_framework.h"
#include "rip/rip_spot_colours.h"

namespace {

// Appends to the encoder's destination; the worst-case size of out keeps it in bounds.
struct Sink {
    // Not owned. The bounds checks are asserts and vanish in builds with NDEBUG, so each encoder's
    // caller must provide the worst-case size.
    std::span<uint8_t> out;
    size_t at = 0;
    void put(uint8_t b) {
        assert(at < out.size());
        out[at++] = b;
    }
    void put(std::span<const uint8_t> bytes) {
        assert(at + bytes.size() <= out.size());
        std::memcpy(out.data() + at, bytes.data(), bytes.size());
        at += bytes.size();
    }
    int32_t written() const { return int32_t(at); }
};

// PackBits literals in pieces of 128.
void packLiterals(Sink& s, std::span<const uint8_t> bytes) {
    // The control byte is the length minus one, so 128 is the most one piece can hold. 300 bytes
    // become pieces of 128, 128 and 44 with control bytes 127, 127 and 43.
    while (bytes.size() > 128) {
        s.put(127);
        s.put(bytes.first(128));
        bytes = bytes.subspan(128);
    }
    if (bytes.empty()) return;
    s.put(uint8_t(bytes.size() - 1));
    s.put(bytes);
}

}  // namespace

// Scans for runs while literal marks the first byte not yet written; when a run is found, the
// bytes before it go out first. AA AA AA 01 02 becomes FE AA 01 01 02.
int32_t drv_packBits(std::span<uint8_t> out, std::span<const uint8_t> row) {
    assert(out.size() >= drv_packBitsWorst(row.size()));
    Sink s{out};
    const size_t n = row.size();
    size_t literal = 0;
    size_t i = 0;
    // Testing n >= 3 first keeps the unsigned n - 3 from wrapping, and the limit on i keeps row[i
    // + 2] inside the row. A pair in the last two bytes may thus end up in the final literal.
    while (n >= 3 && i <= n - 3) {
        const uint8_t b = row[i];
        // Two equal bytes start a run only when no literal is open. Inside a literal it takes
        // three, because breaking off for a pair would save nothing: A B B C C stays one literal.
        const bool run = row[i + 1] == b && (literal == i || row[i + 2] == b);
        if (!run) {
            ++i;
            continue;
        }
        packLiterals(s, row.subspan(literal, i - literal));
        size_t end = i + 2;
        while (end < n && row[end] == b)
            ++end;
        size_t count = end - i;
        // 0x81 stands for 128 copies. Because the loop stops at 128 or less, at least one copy
        // remains, so 256 gives two full pieces and 129 gives one plus a single rest.
        while (count > 128) {
            s.put(0x81);
            s.put(b);
            count -= 128;
        }
        if (count >= 2) {
            // A run of 5 gives 1 - 5 = -4, stored as 0xFC.
            s.put(uint8_t(1 - int(count)));
            s.put(b);
            literal = end;
        } else {
            literal = end - 1;  // a single rest opens the next literal
        }
        i = end;
    }
    packLiterals(s, row.subspan(literal));
    return s.written();
}

// Differs from drv_packBits in that any pair starts a run, even inside a literal: A B B C becomes
// 00 A, FF B, 00 C. State is carried byte by byte, with last holding the previous byte.
int32_t drv_packBitsPairs(std::span<uint8_t> out, std::span<const uint8_t> row) {
    assert(out.size() >= drv_packBitsPairsWorst(row.size()));
    Sink s{out};
    if (row.empty()) return 0;
    bool repeat = false;
    size_t start = 0;  // of the literal
    size_t count = 1;  // literal length or copies
    uint8_t last = row[0];
    auto flushRun = [&] {
        s.put(uint8_t(1 - int(count)));
        s.put(last);
    };
    for (size_t i = 1; i < row.size(); ++i) {
        const uint8_t b = row[i];
        if (!repeat) {
            if (b == last) {
                // The literal already counted the first byte of the pair, so it is written one
                // shorter and that byte moves into the run. A length of 0 writes nothing.
                packLiterals(s, row.subspan(start, count - 1));
                repeat = true;
                count = 2;
            } else if (++count == 129) {
                packLiterals(s, row.subspan(start, 128));
                start = i;
                count = 1;
            }
        } else if (b == last) {
            if (++count == 129) {
                s.put(0x81);
                s.put(b);
                // The byte just read is the first copy of the next piece. If the run ends here,
                // flushRun writes 00 and the byte, which is a valid literal of one.
                count = 1;
            }
        } else {
            flushRun();
            repeat = false;
            start = i;
            count = 1;
        }
        last = b;
    }
    if (repeat)
        flushRun();
    else
        packLiterals(s, row.subspan(start, count));
    return s.written();
}

// A byte of 0xC0 or more announces a count in its low six bits, hence the limit of 63. Seventy
// zeros become FF 00 C7 00.
int32_t drv_rleCount63(std::span<uint8_t> out, std::span<const uint8_t> row) {
    assert(out.size() >= drv_rleCount63Worst(row.size()));
    Sink s{out};
    size_t i = 0;
    while (i < row.size()) {
        const uint8_t b = row[i];
        size_t count = 1;
        while (i + count < row.size() && row[i + count] == b && count < 63)
            ++count;
        if (count >= 2) {
            s.put(uint8_t(0xC0 + count));
            s.put(b);
        } else if (b >= 0xC0) {
            s.put(0xC1);
            s.put(b);
        } else {
            s.put(b);
        }
        i += count;
    }
    return s.written();
}

// Keeps either an open literal or an open run, never both: a run is flushed before a byte joins
// the literal, and a repeat flushes the literal. A A B becomes 02 A 01 B.
int32_t drv_calcompRle(std::span<uint8_t> out, std::span<const uint8_t> row) {
    assert(out.size() >= drv_calcompRleWorst(row.size()));
    Sink s{out};
    // Serves as the byte before the row. A row starting with 0xFF goes directly into the run
    // branch with count 0, which counts it correctly.
    uint8_t previous = 0xFF;
    uint8_t literal[127];
    size_t pending = 0;
    size_t count = 0;
    auto flushLiteral = [&] {
        if (pending == 1) {
            s.put(0x01);
            s.put(literal[0]);
        } else if (pending > 1) {
            s.put(uint8_t(0x80 + pending));
            s.put(std::span<const uint8_t>(literal, pending));
        }
        pending = 0;
    };
    auto flushRepeat = [&] {
        // Runs above 127 take a four-byte form with a 15-bit count, high byte first. 300 copies
        // give 00 81 2C and the byte, since 300 = 1 * 256 + 44.
        while (count > 127) {
            const size_t piece = count > 32767 ? 32767 : count;
            s.put(0x00);
            s.put(uint8_t(0x80 + piece / 256));
            s.put(uint8_t(piece % 256));
            s.put(previous);
            count -= piece;
        }
        if (count > 0) {
            s.put(uint8_t(count));
            s.put(previous);
        }
        count = 0;
    };
    for (const uint8_t c : row) {
        if (c == previous) {
            if (pending > 0) {
                // The last literal byte is the first copy of this run, so it is taken back before
                // the rest is flushed. After a literal flushed at 127 nothing is pending, and only
                // the new copies are counted.
                --pending;
                count = 1;
                flushLiteral();
            }
            ++count;
            continue;
        }
        // Must come before previous changes, because flushRepeat writes that byte.
        flushRepeat();
        literal[pending++] = c;
        previous = c;
        if (pending == 127) flushLiteral();
    }
    if (pending > 0)
        flushLiteral();
    else
        flushRepeat();
    return s.written();
}

// Inverts in place but tests each byte beforehand, so the result tells whether the original row
// had a non-zero byte.
int32_t drv_invertRow(std::span<uint8_t> row) {
    int32_t ink = 0;
    for (uint8_t& b : row) {
        ink |= b != 0;
        b ^= 0xFF;
    }
    return ink;
}

int32_t drv_rowHasInk(std::span<const uint8_t> row) {
    for (const uint8_t b : row)
        if (b) return 1;
    return 0;
}

int32_t drv_readCorrections(DriverRecord* record, const char* section) {
    ServiceSettingsBlock b;
    pf_settingsOpen(&b, section);
    record->correctionX = pf_settingsGetDouble(&b, "ACT_CORRECTION_X");
    record->correctionY = pf_settingsGetDouble(&b, "ACT_CORRECTION_Y");
    // A stored 0, which would wipe out anything multiplied by it, is replaced by 1.0; other
    // values, negative ones included, are taken as they are.
    if (record->correctionX == 0.0) record->correctionX = 1.0;
    if (record->correctionY == 0.0) record->correctionY = 1.0;
    return 0;
}

int32_t drv_writeCorrections(const DriverRecord* record, const char* section) {
    ServiceSettingsBlock b;
    pf_settingsOpen(&b, section);
    pf_settingsSetDouble(&b, "ACT_CORRECTION_X", record->correctionX);
    pf_settingsSetDouble(&b, "ACT_CORRECTION_Y", record->correctionY);
    return 0;
}

// No job, no output function and a failed write all give false, so drivers can treat them alike.
bool drv_outBytes(const void* data, int32_t length) {
    JobContext* job = rip_job();
    return job && job->ops.outWrite && job->ops.outWrite(data, length) != 0;
}

bool drv_out(const char* text) {
    // Text goes out with length 0, leaving its end to the writer. Data that may contain zero bytes
    // needs drv_outBytes with its real length.
    return drv_outBytes(text, 0);
}

void drv_ps(const char* text) {
    JobContext* job = rip_job();
    if (job && job->ops.psWrite) job->ops.psWrite(text, 0);
}

// Stops at the first failure and returns that entry's code; earlier entries have already gone out.
// Codes must not be 0, or a failure would look like success.
int32_t drv_sequence(std::span<const DrvWrite> writes) {
    for (const DrvWrite& w : writes)
        if (!drv_out(w.text)) return w.code;
    return 0;
}

// Takes the larger of 1.2 times the row and the encoder's worst case: for 1000 row bytes, at least
// 1200. A block that is big enough is reused and never shrunk, so pointers from earlier calls may
// be stale after growth.
uint8_t* drv_growBuffer(DrvWorkBuffer* buffer, int32_t rowBytes, size_t worst) {
    size_t need = size_t(double(rowBytes) * 1.2);
    if (need < worst) need = worst;
    if (need == 0) need = 1;  // an empty row still gets a block of its own
    if (buffer->data && size_t(buffer->size) >= need) return buffer->data;
    // The rows are packed afresh each time, so a larger block need not keep the old one's bytes.
    void* grown = pf_alloc(need);
    if (!grown) return nullptr;  // the old buffer stays the instance's
    pf_free(buffer->data);
    buffer->data = static_cast<uint8_t*>(grown);
    buffer->size = int32_t(need);
    return buffer->data;
}

// Clearing both fields makes the next drv_growBuffer allocate afresh instead of reusing the freed
// block.
void drv_freeBuffer(DrvWorkBuffer* buffer) {
    pf_free(buffer->data);
    buffer->data = nullptr;
    buffer->size = 0;
}

// Plane pointers refer to the band's first row, not the page's, so row offsets start at 0. A
// negative row length or a failed allocation sends nothing and still returns 0.
int32_t drv_pclBand(DrvWorkBuffer* buffer, int32_t rowBytes, int32_t firstRow, int32_t endRow,
                    uint8_t** planes, int32_t planeCount, bool skipInkless) {
    if (rowBytes < 0) return 0;
    const size_t length = size_t(rowBytes);
    uint8_t* packed = drv_growBuffer(buffer, rowBytes, drv_packBitsWorst(length));
    if (!packed) return 0;
    const std::span<uint8_t> out(packed, size_t(buffer->size));
    for (int32_t r = 0; r < endRow - firstRow; ++r) {
        for (int32_t k = 0; k < planeCount; ++k) {
            // A missing or skipped plane still gets its command, with length 0, so that the
            // printer's plane sequence stays aligned.
            int32_t size = 0;
            if (planes[k]) {
                const std::span<const uint8_t> row(planes[k] + size_t(r) * length, length);
                if (!skipInkless || drv_rowHasInk(row)) size = drv_packBits(out, row);
            }
            // V moves on to the next plane and W ends the row: four planes send V, V, V, W.
            char command[24];
            std::snprintf(command, sizeof command, "\x1b*b%d%c", size,
                          k < planeCount - 1 ? 'V' : 'W');
            if (!drv_out(command)) return -1;
            // The size test is needed because length 0 means text to drv_outBytes.
            if (size > 0 && !drv_outBytes(packed, size)) return -2;
        }
    }
    return 0;
}

namespace {

// Hands the host the list text first and then the current choice, which is 0 without a job.
int32_t addSeparationList(int32_t stringId) {
    char text[PF_STRING_ROOM] = {};
    pf_loadString(stringId, text);
    pf_host(SVC_PLOT_SET_DEVICE_ITEMS, intptr_t(text), 10);
    int32_t choice = rip_job() ? rip_job()->separationMode : 0;
    pf_host(SVC_PLOT_SET_DEVICE_CHOICE, intptr_t(&choice), 0);
    return 0;
}

}  // namespace

int32_t drv_addSeparationList() {
    constexpr int32_t STR_SEPARATIONS = 51;
    return addSeparationList(STR_SEPARATIONS);
}

int32_t drv_addThermalSeparationList() {
    constexpr int32_t STR_THERMAL_SEPARATIONS = 43;
    return addSeparationList(STR_THERMAL_SEPARATIONS);
}

// The three possible results together make up 0x15, the set the HiFi-Jet row offers. Mode 5 gives
// 0x10, 6 gives 0x4 and every other mode 0x1.
uint32_t drv_modelOfSeparation(int32_t mode) {
    return mode == 5 ? 0x10 : mode == 6 ? 0x4 : 0x1;
}

void drv_loadSeparationMode(ServiceSettingsBlock* block) {
    if (JobContext* job = rip_job()) job->separationMode = pf_settingsGetInt(block, "COLSEPINDEX");
}

void drv_saveSeparationMode(ServiceSettingsBlock* block) {
    if (const JobContext* job = rip_job())
        pf_settingsSetInt(block, "COLSEPINDEX", job->separationMode);
}

// Frees the old list first, so after -22 the driver has no inks and a count of 0. On success the
// job's spot colour count follows the list.
int32_t drv_processInks(DrvSpotInks* inks, std::span<const int32_t> defaults) {
    drv_freeInks(inks);
    inks->inkOfPlane = static_cast<int32_t*>(pf_alloc(sizeof(int32_t) * defaults.size()));
    if (!inks->inkOfPlane) return -22;
    inks->inkCount = int32_t(defaults.size());
    std::copy(defaults.begin(), defaults.end(), inks->inkOfPlane);
    if (JobContext* job = rip_job()) job->spotColourCount = inks->inkCount;
    return 0;
}

// Runs the dialog on the shared spot table, then builds one ink number per plane from the job's
// list. Returns -20 if the dialog isn't confirmed, -30 for an empty list and -22 for other
// failures.
int32_t drv_chooseSpotInks(DrvSpotInks* inks, int32_t maximum, int32_t planeLimit) {
    SpotTable* s = rip_spotModule().spots;
    JobContext* job = rip_job();
    if (!s || !job) return -22;
    std::snprintf(s->tablePath, sizeof s->tablePath, "%s", inks->spotTableFile);
    // Replaces only the SPOT_TABLE_ALL bit and keeps the table's other flags.
    s->flags = (s->flags & ~SPOT_TABLE_ALL) | int32_t(inks->allColours & SPOT_TABLE_ALL);
    s->maximum = maximum;
    if (pf_dialogBox(nullptr, RIP_SPOT_DIALOG, spottable_dlg_cb, 0) != 1) return -20;
    std::snprintf(inks->spotTableFile, sizeof inks->spotTableFile, "%s", s->tablePath);
    inks->allColours = uint32_t(s->flags & SPOT_TABLE_ALL);
    if (rip_collectSpotColours() != 0 || !s->jobList) return -22;
    int32_t count = arr_query(s->jobList, ARR_Q_COUNT);
    // Zero or less means no limit; six colours with a limit of four use the first four.
    if (planeLimit > 0) count = std::min(count, planeLimit);
    if (count < 1) return -30;
    // The old list is given up only now, so cancelling or finding no colours leaves the previous
    // inks in place.
    drv_freeInks(inks);
    inks->inkOfPlane = static_cast<int32_t*>(pf_alloc(sizeof(int32_t) * size_t(count)));
    if (!inks->inkOfPlane) return -22;
    inks->inkCount = count;
    job->spotColourCount = count;
    for (int32_t i = 0; i < count; ++i) {
        ColourEntry entry{};
        SpotEntry spot{};
        arr_get(s->jobList, i, &entry);
        rip_parseSpotEntry(&entry, &spot);
        inks->inkOfPlane[i] = spot.ink;
    }
    return 0;
}

void drv_freeInks(DrvSpotInks* inks) {
    pf_free(inks->inkOfPlane);
    inks->inkOfPlane = nullptr;
    inks->inkCount = 0;
}

// Restores only the table's path, cut to the size of its field; allColours is not read here.
void drv_loadSpotTable(ServiceSettingsBlock* block, DrvSpotInks* inks) {
    pf_settingsGetString(block, "SPOTTABLE", inks->spotTableFile, sizeof inks->spotTableFile);
}

void drv_saveSpotTable(ServiceSettingsBlock* block, const DrvSpotInks* inks) {
    pf_settingsSetString(block, "SPOTTABLE", inks->spotTableFile);
}

// The Mimaki JV2-130 and JV-1300: every raster row of every plane a one-row compressed raster
// line in its plane's colour; passes and weaving are the printer's, chosen per page.
#include <cstdio>

#include "rip/drivers/drv_shared.h"
#include "rip/ui/driver_dialogs.h"

namespace {

// These rows double as template arguments, so the two printers share one set of functions and
// differ where Row is compared with kJv2.
constexpr int32_t kJv2 = DRV_MIMAKI_JV2_130, kJv1300 = DRV_MIMAKI_JV1300;

struct MimakiJvState {
    DriverRecord record;
    DrvWorkBuffer buffer;
};

template <int32_t Row>
MimakiJvState* self() {
    return drv_instance<MimakiJvState>(Row);
}

// The JV2-130's qualities: resolution, passes and whether "MP" sets them (else the printer's).
struct Jv2Quality {
    // dpi goes out as two bytes and also decides fine(); passes is used only where sent is true,
    // so the 2 and 4 of the unsent entries never reach the printer.
    int32_t dpi, passes;
    bool sent;
};
constexpr Jv2Quality kJv2Quality[] = {
    {360, 2, false}, {360, 2, true}, {360, 4, true},
    {720, 4, false}, {720, 4, true}, {720, 8, true},
};
constexpr int32_t kJv1300Qualities = 4;

// An index outside the list counts as the first entry.
template <int32_t Row>
int32_t quality() {
    // The limit is six for the JV2-130 and four for the JV-1300: index 5 stays 5 on the first and
    // becomes 0 on the second.
    const JobContext* job = rip_job();
    const int32_t q = job ? job->qualityIndex : 0;
    const int32_t count = Row == kJv2 ? int32_t(std::size(kJv2Quality)) : kJv1300Qualities;
    return q >= 0 && q < count ? q : 0;
}

// True for 720 dpi, which is entries 3 to 5 on the JV2-130 and 2 to 3 on the JV-1300. The band's
// spacing bytes and the PostScript resolution both follow it, so they cannot disagree.
template <int32_t Row>
bool fine() {
    return Row == kJv2 ? kJv2Quality[quality<Row>()].dpi == 720 : quality<Row>() >= 2;
}

// Passes an explicit length, so a zero byte goes out like any other value.
bool outByte(uint8_t b) {
    return drv_outBytes(&b, 1);
}

template <int32_t Row>
int32_t beginJob(void*) {
    MimakiJvState* d = self<Row>();
    if (!d) return 0;
    // Only the JV2-130 derives its model from the separation mode; writeBand uses a fixed 0x1 for
    // the JV-1300.
    if (Row == kJv2)
        d->record.colourModel = drv_modelOfSeparation(rip_job() ? rip_job()->separationMode : 0);
    drv_freeBuffer(&d->buffer);
    if (!drv_outBytes("\x1b", 1)) return -1;
    return drv_outBytes("@", 1) ? 0 : -2;
}

template <int32_t Row>
int32_t endJob(void*) {
    if (MimakiJvState* d = self<Row>()) drv_freeBuffer(&d->buffer);
    return 0;
}

// Sends the resolution twice, low byte first: 720 is 0x02D0 and goes out as D0 02 D0 02. Entries
// not marked as sent stop there and leave the passes to the printer.
int32_t jv2BeginPage(void*) {
    const MimakiJvState* d = self<kJv2>();
    const Jv2Quality& q = kJv2Quality[quality<kJv2>()];
    const uint8_t lo = uint8_t(q.dpi), hi = uint8_t(q.dpi >> 8);
    if (!drv_out("MD")) return -10;
    if (!outByte(lo)) return -20;
    if (!outByte(hi)) return -30;
    if (!outByte(lo)) return -40;
    if (!outByte(hi)) return -50;
    if (!q.sent) return 0;
    if (!drv_out("MP")) return -60;
    if (!outByte(uint8_t(q.passes))) return -70;
    // Without an instance the page is printed in one direction, the 0x01 case.
    const bool both = d && (d->record.flags & DRV_FLAG_BIDIRECTIONAL);
    if (!outByte(both ? 0x00 : 0x01)) return -80;
    // Six filler bytes with codes -90 down to -140, so a failure tells which one was refused; the
    // closing zero has -150.
    for (int32_t k = 0; k < 6; ++k)
        if (!outByte(0xFF)) return -90 - 10 * k;
    return outByte(0x00) ? 0 : -150;
}

// The index splits into two independent choices: 2 and 3 take the fine unit 0x05, 1 and 3 set the
// second command's byte to 0x01. Index 3 therefore sends 0x05 and 0x01, index 0 sends 0x0A and
// 0x00. The unit must match the spacing bytes writeBand picks through fine().
int32_t jv1300BeginPage(void*) {
    const int32_t q = quality<kJv1300>();
    if (!drv_outBytes("\x1b(U\x01\x00", 5)) return -1;
    if (!outByte(q >= 2 ? 0x05 : 0x0A)) return -10;
    if (!drv_outBytes("\x1b(i\x01\x00", 5)) return -1;
    return outByte(q == 1 || q == 3 ? 0x01 : 0x00) ? 0 : -20;
}

int32_t endPage() {
    if (!drv_outBytes("\r\n\r\n\r\n\r\n\r\n", 10)) return -10;
    return drv_outBytes("\x0c", 1) ? 0 : -20;
}

// The colour of plane v and its failure code; null when the plane has none.
struct Colour {
    // The length is stored because several of these commands contain zero bytes, where a C string
    // would end early.
    const char* bytes;
    int32_t length, code;
};
Colour colourOf(int32_t v, uint32_t model) {
    // Plane order is not colour number order: planes 0 to 3 select colours 0, 2, 1 and 4, and the
    // failure codes are likewise out of sequence.
    static constexpr Colour kInks[] = {
        {"\x1br\x00", 3, -40}, {"\x1br\x02", 3, -10}, {"\x1br\x01", 3, -20}, {"\x1br\x04", 3, -30}};
    if (v >= 0 && v < 4) return kInks[v];
    // Planes 4 and 5 have a colour only under models 0x10 and 0x4, so the same plane selects a
    // different ink in each.
    if (v == 4 && model == 0x10) return {"\x1b(r\x02\x00\x01\x02", 7, -30};
    if (v == 4 && model == 0x4) return {"\x1b(r\x02\x00\x00\x05", 7, -30};
    if (v == 5 && model == 0x10) return {"\x1b(r\x02\x00\x01\x01", 7, -30};
    if (v == 5 && model == 0x4) return {"\x1b(r\x02\x00\x00\x06", 7, -30};
    return {nullptr, 0, 0};
}

// Goes row by row and, within a row, plane by plane. Each plane ends in a carriage return so that
// the next one prints over the same line; the line feed comes once all planes of the row are done.
template <int32_t Row>
int32_t writeBand(int32_t, int32_t rowBytes, int32_t firstRow, int32_t endRow, uint8_t** planes,
                  int32_t planeCount, int32_t) {
    MimakiJvState* d = self<Row>();
    if (!d || rowBytes < 0) return 0;
    const size_t length = size_t(rowBytes);
    // Sized for the worst result of one row, then reused for every row of the band. The span is
    // built afterwards because it needs the size the buffer has after growing.
    uint8_t* packed = drv_growBuffer(&d->buffer, rowBytes, drv_packBitsPairsWorst(length));
    if (!packed) return 0;
    const std::span<uint8_t> out(packed, size_t(d->buffer.size));
    const bool high = fine<Row>();
    const uint32_t model = Row == kJv2 ? d->record.colourModel : 0x1;
    // The row's width in dots, low byte first: 450 bytes are 3600 dots, 0x0E10, sent as 10 0E. Two
    // bytes reach 65535 dots, so a row may have at most 8191 bytes.
    const uint8_t dots[] = {uint8_t(8 * rowBytes), uint8_t((8 * rowBytes) >> 8)};
    // The plane pointers start at firstRow, so r counts from the top of the band and endRow is
    // exclusive: rows 64 to 72 give r from 0 to 7.
    for (int32_t r = 0; r < endRow - firstRow; ++r) {
        for (int32_t v = 0; v < planeCount; ++v) {
            const int32_t n = planes[v] && length
                                  ? drv_packBitsPairs(out, {planes[v] + size_t(r) * length, length})
                                  : 0;
            // A missing plane or an empty row sends no raster line, yet its carriage return below
            // still goes out.
            if (n > 0) {
                const Colour c = colourOf(v, model);
                if (c.bytes && !drv_outBytes(c.bytes, c.length)) return c.code;
                if (!drv_outBytes("\x1b.", 2)) return -50;
                if (!drv_outBytes("\x01", 1)) return -50;
                if (!drv_outBytes(high ? "\x05\x05\x01" : "\x0a\x0a\x01", 3))
                    return high ? -70 : -60;
                if (!drv_outBytes(&dots[0], 1)) return -80;
                if (!drv_outBytes(&dots[1], 1)) return -90;
                // A failing write of the row shows at the next one; the channel asks the user.
                drv_outBytes(packed, n);
            }
            if (!drv_outBytes("\r", 1)) return -110;
        }
        if (!drv_outBytes("\n", 1)) return -120;
    }
    return 0;
}

template <int32_t Row>
int32_t psJobSetup() {
    // At 360 dpi nothing is sent and the interpreter keeps the resolution it has.
    if (fine<Row>()) drv_ps("<</HWResolution [720 720] >>setpagedevice");
    return 0;
}

template <int32_t Row>
int32_t setupDialog(WINDOW parent, int32_t) {
    if (MimakiJvState* d = self<Row>())
        drvdlg_size(parent, Row == kJv2 ? DRVDLG_MEDIA_BIDIRECTIONAL : DRVDLG_MEDIA, &d->record);
    return 0;
}

// Unlike the JV-1300, which uses the plain base hooks, the JV2-130 passes an extra step for the
// separation mode; jv2Save has the counterpart, and the two must stay paired.
int32_t jv2Load() {
    MimakiJvState* d = self<kJv2>();
    return d ? drv_loadBase(kJv2, &d->record, drv_loadSeparationMode) : 0;
}

int32_t jv2Save() {
    MimakiJvState* d = self<kJv2>();
    return d ? drv_saveBase(kJv2, &d->record, drv_saveSeparationMode) : 0;
}

template <int32_t Row>
void hooks(DriverRecord& r) {
    r.beginJob = beginJob<Row>;
    r.endJob = endJob<Row>;
    r.beginPage = Row == kJv2 ? jv2BeginPage : jv1300BeginPage;
    r.endPage = endPage;
    r.writeBand = writeBand<Row>;
    r.setupDialog = setupDialog<Row>;
    r.psJobSetup = psJobSetup<Row>;
    // The separation list is offered only here because the JV-1300 does not read the separation
    // mode.
    if (Row == kJv2) r.addDialogItems = drv_addSeparationList;
}

}  // namespace

int32_t jv2_register(intptr_t arg) {
    return drv_register<MimakiJvState>(kJv2, arg, jv2Load, jv2Save, hooks<kJv2>);
}

int32_t jv1300_register(intptr_t arg) {
    return drv_register<MimakiJvState>(kJv1300, arg, drv_loadBaseHook<MimakiJvState, kJv1300>,
                                       drv_saveBaseHook<MimakiJvState, kJv1300>, hooks<kJv1300>);
}

/*
 * Implements the bitmap object: its edit dialog, its drawing in bands, its file check and its
 * registration as an object kind. Editing and placing both go through bmp_runObjectDialog, whose
 * event handler keeps a BitmapDialogState in gModule and writes to the object only when OK passes
 * confirm. Drawing maps the image's corners through the document transform, then sends either the
 * cached preview or the file's bands through drawBand to the printer or a window. The object
 * stores its width without the stretch factor, while the dialog works with the stretched width.
 */
#include "exchange/ui/bitmap_object.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "core/program_settings.h"
#include "core/transform.h"
#include "core/ui/dialog_kit.h"
#include "core/ui/ui_fields.h"
#include "core/ui/ui_messages.h"
#include "core/ui/ui_screen.h"
#include "document/doc_calls.h"
#include "document/doc_services.h"
#include "document/doc_view.h"
#include "document/object_dialogs.h"
#include "document/object_geometry.h"
#include "document/object_transform.h"
#include "document/objects.h"
#include "document/selection.h"
#include "document/ui/doc_reports.h"
#include "document/undo.h"
#include "document/undo_records.h"
#include "exchange/bitmap.h"
#include "exchange/preview_cache.h"
#include "exchange/ui/bitmap_draw.h"
#include "exchange/ui/file_dialog.h"
#include "platform/text.h"
#include "resources/res_set.h"

namespace {

using namespace dlgkit;

// Holds the state handleWithState works on, and whether the preview was on when a file was last
// chosen in the file dialog.
BitmapObjectModule gModule;

// Undo masks: a placed object (made, geometry, names, bitmap) and a changed one.
constexpr int32_t kPlaceUndoMask = 0x0300042C;
constexpr int32_t kChangeUndoMask = 0x428;
constexpr uint32_t kPlotPreviewMode = 0x2;
// The screen cache's modes in which objects are only measured.
constexpr int32_t kMeasureBoxMode = 98;
// Mode 98 stores the mapped box in the object's rawBounds, mode 99 leaves rawBounds as it is;
// neither opens the image file.
constexpr int32_t kMeasureMode = 99;
constexpr int32_t kGreyFade = 30;
constexpr int kResourceRoom = 256;

std::string resourceText(int id) {
    char text[kResourceRoom] = "";
    res_getString(id, text, sizeof text);
    return text;
}

// The text of a resource with its one "%s" replaced by the argument (never used as a format).
std::string withArgument(int id, const std::string& argument) {
    std::string text = resourceText(id);
    if (size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, argument);
    return text;
}

int unitOf(const BitmapDialogState* s) {
    return s->doc ? s->doc->unit : UNIT_MM;
}

void setCheck(WINDOW win, int id, bool on) {
    if (WINDOW c = control(win, id)) xvt_ctl_set_checked(c, on);
}

void writeField(WINDOW win, const BitmapDialogState* s, int id) {
    const int unit = unitOf(s);
    switch (id) {
        case BMPDLG_HEIGHT:
            setLength(win, id, s->size.h, unit);
            break;
        case BMPDLG_WIDTH:
            setLength(win, id, s->size.b, unit);
            break;
        case BMPDLG_FACTOR:
            // The factor is kept as a ratio and shown in percent: 1.5 appears as 150, and
            // onControl divides by 100 again.
            ui_setDoubleField(win, id, s->size.factor * 100);
            break;
        case BMPDLG_POS_X:
            setLength(win, id, s->x, unit);
            break;
        case BMPDLG_POS_Y:
            setLength(win, id, s->y, unit);
            break;
        default:
            break;
    }
}

int computedField(int32_t computed) {
    return computed == BMP_COMPUTE_H   ? BMPDLG_HEIGHT
           : computed == BMP_COMPUTE_B ? BMPDLG_WIDTH
                                       : BMPDLG_FACTOR;
}

void recompute(WINDOW win, BitmapDialogState* s) {
    bmp_recomputeSize(&s->size);
    for (int id : {BMPDLG_HEIGHT, BMPDLG_WIDTH, BMPDLG_FACTOR})
        writeField(win, s, id);
    if (s->size.computed != s->shownComputed) {
        checkRadio(win, BMPDLG_COMPUTE_HEIGHT, 3, s->size.computed);
        s->shownComputed = s->size.computed;
    }
}

void showSwitches(WINDOW win, const BitmapDialogState* s) {
    setCheck(win, BMPDLG_HIDE, s->hide);
    setCheck(win, BMPDLG_PREVIEW, s->preview);
    setCheck(win, BMPDLG_REBUILD, s->rebuild);
    show(win, BMPDLG_REBUILD, s->previewStatus & PREVIEW_CACHED);
}

// After a file was named: its name, its pixel size and depth, and what its preview needs.
void takeFile(WINDOW win, BitmapDialogState* s, bool dialogOpen, bool newChoice) {
    xvt_vobj_set_title(control(win, BMPDLG_NAME), s->file.name);
    int32_t w = -1, h = -1, bits = -1;
    // On failure all three outputs are -1; the quotient of the two sides in bmp_recomputeSize is
    // then 1, as for a square image.
    s->sizesValid = bmp_readImageSize(s->doc, s->obj, &s->file, &w, &h, &bits) != 0;
    if (!s->sizesValid && dialogOpen) docsvc_showMessage(RES_STR_WRONG_BITMAP);
    s->size.pixelWidth = w;
    s->size.pixelHeight = h;
    s->bits = bits;
    if (s->sizesValid) {
        ui_setIntField(win, BMPDLG_PIXEL_HEIGHT, h);
        ui_setIntField(win, BMPDLG_PIXEL_WIDTH, w);
        xvt_vobj_set_title(control(win, BMPDLG_SIZE), bmp_sizeText(w, h, bits).c_str());
    } else {
        for (int id : {BMPDLG_PIXEL_HEIGHT, BMPDLG_PIXEL_WIDTH, BMPDLG_SIZE})
            xvt_vobj_set_title(control(win, id), "");
    }
    recompute(win, s);
    s->previewStatus = preview_classify(&s->file);
    s->rebuild = s->previewStatus & PREVIEW_STALE;
    // A fresh choice gets the suggested setting, while an object being edited keeps the one it
    // already has.
    if (newChoice) s->preview = s->previewStatus & PREVIEW_WORTHWHILE;
    showSwitches(win, s);
}

// Lets the user pick a file. The stored directory may replace the current one before the choice is
// made, so a cancel restores the whole spec. With no earlier file a cancel also destroys the
// window, and callers must not use the dialog afterwards.
void chooseFile(WINDOW win, BitmapDialogState* s) {
    s->backup = s->file;
    if (!s->file.name[0]) s->file.dir = s->bitmapDir;
    if (bmp_openFileDialog(&s->file, &s->bitmapType) == FDLG_CHOSEN) {
        s->bitmapDir = s->file.dir;
        cfg_saveBitmapDir(&s->bitmapDir, s->bitmapType);
        takeFile(win, s, true, true);
        return;
    }
    s->file = s->backup;
    if (!s->file.name[0]) xvt_vobj_destroy(win);  // nothing to show: cancelled
}

// Checks the input, then copies it into the object; false leaves the object unchanged and the
// dialog open. Changes to an existing object lie within one undo step, opened before the first
// write so that the old values are still there to record. A new object is handed to
// obj_finishNewPlacement by bmp_placeObject instead.
bool confirm(WINDOW win, BitmapDialogState* s) {
    if (!s->sizesValid) {
        docsvc_showMessage(RES_STR_NO_BITMAP);
        return false;
    }
    if (s->size.b <= 0 || s->size.h <= 0) {
        docsvc_showMessage(RES_STR_BITMAP_SIZE_MISSING);
        selectField(win, s->size.b <= 0 ? BMPDLG_WIDTH : BMPDLG_HEIGHT);
        return false;
    }
    Document* doc = s->doc;
    DocObject* obj = s->obj;
    const bool placing = doc->placementPending;
    if (!placing) undo_beginObjectStep(doc, obj, kChangeUndoMask, UNDO_CHANGE_BITMAP);
    text_copy(obj->name, sizeof obj->name, s->file.name);
    obj->kindData.bitmap.imageDir = s->file.dir;
    obj->posX = s->x;
    obj->posY = s->y;
    obj->widthFactor = s->size.factor;
    // The object keeps its width without the factor: 150 wide at factor 1.5 is stored as 100, and
    // bmp_setObjectBox multiplies it back to 150.
    obj->width = s->size.factor != 0 ? s->size.b / s->size.factor : s->size.b;
    obj->height = s->size.h;
    obj->kindData.bitmap.imageParams[0] = s->size.pixelWidth;
    obj->kindData.bitmap.imageParams[1] = s->size.pixelHeight;
    obj->kindData.bitmap.imageParams[2] = s->bits;
    bmp_setObjectBox(obj);
    if (s->hide) {
        obj->flags |= OBJ_F_HIDDEN;
        // A hidden object gives up the greyed display that drawBand derives from this flag.
        obj->displayFlags &= ~OBJ_D_IMAGE_HIDDEN;
    } else {
        obj->flags &= ~OBJ_F_HIDDEN;
    }
    obj->displayFlags = s->preview ? (obj->displayFlags | OBJ_D_IMAGE_STATE)
                                   : (obj->displayFlags & ~OBJ_D_IMAGE_STATE);
    if (!placing) {
        obj_computeHandles(doc, obj, &obj->rawBounds, obj->handles);
        obj_updateBounds(doc, obj);
        undo_endObjectStep(doc, nullptr);
    }
    if (s->preview) {
        const bool cached = s->previewStatus & PREVIEW_CACHED;
        // An existing preview is built again only when the rebuild switch is on; a missing one is
        // built unless the object is hidden.
        if ((!cached && !s->hide) || (cached && s->rebuild)) preview_build(&s->file);
    }
    return true;
}

void onCreate(WINDOW win, BitmapDialogState* s) {
    const DocObject* obj = s->obj;
    s->size.h = obj->height;
    s->size.factor = obj->widthFactor;
    s->size.b = obj->width * obj->widthFactor;
    s->size.pixelWidth = obj->kindData.bitmap.imageParams[0];
    s->size.pixelHeight = obj->kindData.bitmap.imageParams[1];
    s->bits = obj->kindData.bitmap.imageParams[2];
    // The width starts as the dependent value, so takeFile below derives it anew from the height,
    // the factor and the file's present pixel size.
    s->size.computed = BMP_COMPUTE_B;
    s->x = obj->posX;
    s->y = obj->posY;
    s->file = bmp_objectFile(obj);
    s->hide = obj->flags & OBJ_F_HIDDEN;
    s->preview = obj->displayFlags & OBJ_D_IMAGE_STATE;
    cfg_loadBitmapDir(&s->bitmapDir, &s->bitmapType);
    for (int id : {BMPDLG_HEIGHT, BMPDLG_WIDTH, BMPDLG_FACTOR, BMPDLG_POS_X, BMPDLG_POS_Y})
        writeField(win, s, id);
    checkRadio(win, BMPDLG_COMPUTE_HEIGHT, 3, s->size.computed);
    s->shownComputed = s->size.computed;
    if (s->file.name[0]) {
        takeFile(win, s, false, false);
    } else {
        showSwitches(win, s);
        // The file dialog opens at once, once the dialog shows.
        s->timer = sys_startTimer(win);
    }
}

void onControl(WINDOW win, BitmapDialogState* s, EVENT* ep) {
    const int id = ep->v.ctl.id;
    const bool focusChange = ep->v.ctl.ci.type == WC_EDIT && ep->v.ctl.ci.v.edit.focus_change;
    const int unit = unitOf(s);
    switch (id) {
        case BMPDLG_POS_X:
            if (!focusChange) s->x = getLength(win, id, unit);
            break;
        case BMPDLG_POS_Y:
            if (!focusChange) s->y = getLength(win, id, unit);
            break;
        case BMPDLG_HEIGHT:
        case BMPDLG_WIDTH:
        case BMPDLG_FACTOR:
            if (focusChange) break;
            if (id == BMPDLG_HEIGHT) s->size.h = getLength(win, id, unit);
            if (id == BMPDLG_WIDTH) s->size.b = getLength(win, id, unit);
            if (id == BMPDLG_FACTOR) s->size.factor = ui_getDoubleField(win, id) / 100;
            bmp_recomputeSize(&s->size);
            // Only the dependent field is rewritten here, so text being typed into the other two
            // is left alone.
            writeField(win, s, computedField(s->size.computed));
            break;
        case BMPDLG_COMPUTE_HEIGHT:
        case BMPDLG_COMPUTE_HEIGHT + 1:
        case BMPDLG_COMPUTE_HEIGHT + 2:
            // The three radio buttons have consecutive ids in the order of the BMP_COMPUTE_
            // values, so the offset is the value itself.
            s->size.computed = id - BMPDLG_COMPUTE_HEIGHT;
            recompute(win, s);
            break;
        case BMPDLG_CHOOSE:
            chooseFile(win, s);
            // chooseFile may have destroyed the window, so the field update after the switch is
            // skipped.
            return;
        case BMPDLG_HIDE:
            s->hide = !s->hide;
            setCheck(win, id, s->hide);
            break;
        case BMPDLG_PREVIEW:
            s->preview = !s->preview;
            setCheck(win, id, s->preview);
            break;
        case BMPDLG_REBUILD:
            s->rebuild = !s->rebuild;
            setCheck(win, id, s->rebuild);
            break;
        case OK:
            if (confirm(win, s)) {
                ui_dialogResult() = 1;
                xvt_vobj_destroy(win);
            }
            return;
        case CANCEL:
            xvt_vobj_destroy(win);
            return;
        default:
            break;
    }
    // When a field loses the focus, its text is rewritten from the stored value, which evens out
    // the way it was typed; writeField ignores ids it does not know.
    if (focusChange && !ep->v.ctl.ci.v.edit.active) writeField(win, s, id);
}

// The image through the document's current transform chain: its corners (x0, y0) and (x1, y1).
struct Corners {
    double x0, y0, x1, y1;
};
// Puts the object's transform in place, maps the box's corners in the object's own coordinates and
// restores the previous transform. A box from left 10 to right 110 and bottom 20 to top 70 is
// mapped as (0, 0) and (100, 50). No return may come between building and restoring, or the
// document would keep the object's transform.
Corners mappedCorners(Document* doc, const DocObject* obj) {
    Transform saved;
    geo_initTransform(&saved);
    uint32_t prevFlags = 0;
    geo_buildObjectTransform(doc, obj, &saved, &prevFlags);
    double x0 = 0, y0 = 0;
    double x1 = obj->rawBounds.right - obj->rawBounds.left;
    double y1 = obj->rawBounds.top - obj->rawBounds.bottom;
    geo_mapThroughChain(&doc->currentTransform, &x0, &y0, 0);
    geo_mapThroughChain(&doc->currentTransform, &x1, &y1, 0);
    geo_setDocumentTransform(doc, &saved, prevFlags);
    return {x0, y0, x1, y1};
}

// Where a band goes, in world millimetres: the x of its left and right side and the y of its top
// and bottom row (reversed sides mirror it).
struct BandPlace {
    double left, right, top, bottom;
};

struct DrawJob {
    Document* doc;
    DocObject* obj;
    bool output, printing, preview;
};

// Sends one band to the printer or to a window and takes ownership of it: the band is freed on
// every path, so callers must not use it afterwards.
void drawBand(const DrawJob& job, BitmapHandle* band, BandPlace at) {
    Document* doc = job.doc;
    if (job.printing) {
        const double placement[4] = {at.top, at.left, at.bottom, at.right};
        docsvc_call<&DocJobServices::printBitmap>("printBitmap", -1, band, placement);
        bmp_free(band);
        return;
    }
    if (job.preview) {
        // The plot preview shows the band mirrored and turned as the job will place it.
        BusPlugObjDrawRecord rec{};
        // Both points hold y first. They go in by address and are read back as the band's new
        // sides, which may be reversed and then mirror it.
        WorldPoint a{at.top, at.left}, b{at.bottom, at.right};
        docsvc_do<&DocJobServices::plugObjectJobBox>("plugObjectJobBox", doc, &rec, &a, &b);
        at = BandPlace{a.x, b.x, a.y, b.y};
        if (rec.rotation == 90.0) {
            if (BitmapHandle* turned = bmp_rotate90(band, BMPOP_LOCK, 90.0)) {
                // bmp_rotate90 leaves its source to the caller, so it is freed here; bmp_toGrey8
                // below gets BMPOP_FREE and releases its source itself.
                bmp_free(band);
                band = turned;
            }
        }
    }
    if (job.obj->displayFlags & OBJ_D_IMAGE_HIDDEN) {
        if (BitmapHandle* grey = bmp_toGrey8(band, BMPOP_LOCK | BMPOP_FREE | BMPOP_FADE, kGreyFade))
            band = grey;
    }
    const Box world{at.top, at.left, at.bottom, at.right};
    Rect16 r = coord_boxToWindow(coord_viewOf(doc), &world);
    WINDOW target = docsvc_call<&DocScreenServices::imageTarget>(
        "imageTarget", static_cast<XvtWinHandle*>(doc->window), doc, &r);
    if (target) {
        const RCT rect{r.top, r.left, r.bottom, r.right};
        bmp_drawDib(target, &rect, band);
    }
    bmp_free(band);
}

}  // namespace

// The timer still runs when the dialog closes before the first tick; the tick itself sets timer to
// 0, so it is not destroyed twice.
BitmapDialogState::~BitmapDialogState() {
    if (timer) xvt_timer_destroy(timer);
}

BitmapObjectModule& bmp_objectModule() {
    return gModule;
}

// Keeps the image's proportions: b / (h * factor) equals pixelWidth / pixelHeight, with one of the
// three worked out from the other two. For 400 x 200 pixels, h 50 and factor 1 give b 100, while b
// 150 with h 50 gives factor 1.5. A zero divisor yields 0 for a length, which confirm rejects, and
// 1 for the factor.
void bmp_recomputeSize(BitmapSizeValues* v) {
    if (!v) return;
    const double pw = v->pixelWidth, ph = v->pixelHeight;
    switch (v->computed) {
        case BMP_COMPUTE_H:
            v->h = v->factor != 0 && pw != 0 ? ph * v->b / (pw * v->factor) : 0;
            break;
        case BMP_COMPUTE_B:
            v->b = ph != 0 ? pw * v->h * v->factor / ph : 0;
            break;
        default:
            v->factor = v->h != 0 && pw != 0 ? ph * v->b / (pw * v->h) : 1.0;
            break;
    }
}

std::string bmp_sizeText(int32_t width, int32_t height, int32_t bits) {
    // In 64 bits: the product of a large image's sides and depth leaves 32 bits behind.
    const int64_t kb = int64_t(width) * int64_t(height) * int64_t(bits) / 8192;
    char text[64];
    if (kb <= 1024)
        std::snprintf(text, sizeof text, "%d  (%" PRId64 " kB)", int(bits), kb);
    else
        std::snprintf(text, sizeof text, "%d  (%.1f MB)", int(bits), double(kb) / 1024);
    return text;
}

FileSpec bmp_objectFile(const DocObject* obj) {
    FileSpec spec{};
    if (!obj) return spec;
    spec.dir = obj->kindData.bitmap.imageDir;
    text_copy(spec.name, sizeof spec.name, obj->name);
    return spec;
}

// The position is the lower left corner, with y rising upwards: position 10, 20, width 100, factor
// 1.5 and height 50 give left 10, right 160, bottom 20 and top 70.
void bmp_setObjectBox(DocObject* obj) {
    if (!obj) return;
    obj->rawBounds.top = obj->posY + obj->height;
    obj->rawBounds.left = obj->posX;
    obj->rawBounds.bottom = obj->posY;
    obj->rawBounds.right = obj->posX + obj->width * obj->widthFactor;
}

int bmp_readImageSize(Document*, DocObject* obj, const FileSpec* file, int32_t* width,
                      int32_t* height, int32_t* bits) {
    const FileSpec own = bmp_objectFile(obj);
    const FileSpec* spec = file ? file : &own;
    BitmapInfo info;
    // A successful probe is not enough: a filter must also have claimed the file, shown by a
    // pluginId other than 0. Otherwise the outputs given are set to -1.
    const bool claimed = bmp_probeFile(spec, &info, nullptr) == 0 && info.pluginId != 0;
    if (width) *width = claimed ? info.width : -1;
    if (height) *height = claimed ? info.height : -1;
    if (bits) *bits = claimed ? info.bits : -1;
    return claimed ? 1 : 0;
}

// Returns 0 only when there is no object or its image cannot be read; the state of the preview
// does not make the check fail. A preview that is not worthwhile loses its flag, and the user is
// asked about a stale or missing one.
int bmp_checkObjectFile(Document* doc, DocObject* obj) {
    if (!obj || !bmp_readImageSize(doc, obj, nullptr, nullptr, nullptr, nullptr)) return 0;
    if (!(obj->displayFlags & OBJ_D_IMAGE_STATE)) return 1;
    const FileSpec file = bmp_objectFile(obj);
    const int32_t status = preview_classify(&file);
    if (!(status & PREVIEW_WORTHWHILE)) {
        obj->displayFlags &= ~OBJ_D_IMAGE_STATE;
        return 1;
    }
    if ((status & PREVIEW_STALE) || !(status & PREVIEW_CACHED)) {
        char shown[kResourceRoom];
        if (ui_joinPath(&file, shown, sizeof shown, 1) != 0) shown[0] = 0;
        const std::string question = withArgument(RES_STR_PREVIEW_CHANGED, shown);
        if (docsvc_call<&DocQuestionServices::askYesNo>("askYesNo", 1, 1, question.c_str()))
            preview_build(&file);
    }
    return 1;
}

// Settles first what kind of drawing is asked for, then whether the image can be read, and only
// then maps the corners. Measuring skips the probe, so it works for an unreadable file too. Output
// reads the file itself, while other drawing prefers the cached preview when the object asks for
// one.
void bmp_drawObject(Document* doc, DocObject* obj) {
    if (!doc || !obj) return;
    DrawJob job{doc, obj, (doc->mode & DOC_MODE_OUTPUT_COPY) != 0, false,
                (doc->mode & kPlotPreviewMode) != 0};
    int32_t device = 0;
    if (job.output) {
        void* context = nullptr;
        int32_t value = 0;
        job.printing = docsvc_call<&DocJobServices::printState>("printState", 0, &context, &value,
                                                                &device) != 0;
        if (!job.printing) return;  // cutting leaves bitmaps out
    }
    const FileSpec file = bmp_objectFile(obj);
    const bool measuring =
        doc->screenCacheMode == kMeasureBoxMode || doc->screenCacheMode == kMeasureMode;

    BitmapHandle* preview = nullptr;
    if (!job.output && !measuring && (obj->displayFlags & OBJ_D_IMAGE_STATE)) {
        int32_t flags = BMPREQ_LOCKED;
        preview = preview_get(&file, &flags);
    }
    int32_t baseFlags = BMPREQ_LOCKED | (job.printing && device == 2 ? BMPREQ_DEVICE_COLOUR : 0);
    BitmapInfo info{};
    if (!preview && !measuring) {
        int32_t probe = baseFlags;
        // An image of no rows is left out: its bands could not be placed.
        if (bmp_probeFile(&file, &info, &probe) != 0 || info.pluginId == 0 || info.height <= 0)
            return;
    }
    const Corners c = mappedCorners(doc, obj);
    if (measuring) {
        if (doc->screenCacheMode == kMeasureBoxMode) obj->rawBounds = Box{c.y1, c.x0, c.y0, c.x1};
        return;
    }
    const bool cached = !job.output && !job.preview && (doc->viewFlags & VIEW_F_SCREEN);
    // This needs its endObjectDraw after the bands, which is why the loop below leaves by break
    // and not by return.
    if (cached) docsvc_do<&DocScreenServices::beginObjectDraw>("beginObjectDraw", doc, obj);
    const double left = obj->mirrorX ? c.x1 : c.x0, right = obj->mirrorX ? c.x0 : c.x1;
    // Mirrors y within the mapped box: with y0 20 and y1 70, 70 becomes 20 and 30 becomes 60.
    auto mirrored = [&](double y) { return obj->mirrorY ? c.y0 + c.y1 - y : y; };
    if (preview) {
        drawBand(job, preview, BandPlace{left, right, mirrored(c.y1), mirrored(c.y0)});
    } else {
        // The filter leaves each band's rows in info: the image's height is the probe's.
        const int32_t height = info.height;
        const double A = c.y1 - c.y0, H = height;
        int32_t done = 0, flags = 0;
        do {
            // bmp_load answers through the same flags, so the request is set again for each band.
            flags = baseFlags;
            BitmapHandle* band = bmp_load(&file, &info, &flags);
            BitmapInfo got{};
            // A band with more rows than are still open would be placed outside the image, so it
            // is freed and drawing ends; bands already drawn stay.
            if (!band || bmp_getInfo(band, &got) != 0 || got.height > height - done) {
                if (band) bmp_free(band);
                break;
            }
            const double rows = got.height;
            double top, bottom;
            // Top-down files deliver their top rows first, others their bottom rows. For 300 rows
            // mapped to y 0 to 150 and bands of 100 rows, the first band covers 150 down to 100 in
            // the first case and 0 up to 50 in the second.
            if (flags & BMPREQ_TOP_DOWN) {
                top = c.y0 + A * (H - done) / H;
                bottom = c.y0 + A * (H - done - rows) / H;
            } else {
                bottom = c.y0 + A * done / H;
                top = c.y0 + A * (done + rows) / H;
            }
            done += got.height;
            drawBand(job, band, BandPlace{left, right, mirrored(top), mirrored(bottom)});
        } while (!(flags & BMPREQ_LAST));
    }
    if (cached) docsvc_do<&DocScreenServices::endObjectDraw>("endObjectDraw", doc, obj);
}

int bmp_openFileDialog(FileSpec* file, int32_t* filterIndex) {
    if (!file) return FDLG_FAILED;
    char texts[BMP_FILTER_TEXT_SIZE];
    bmp_getFilterText(texts);
    texts[sizeof texts - 1] = 0;
    // One entry for every type the filters read: their patterns joined.
    std::string patterns;
    const std::string filterTexts = texts;
    // The filter text alternates labels and patterns, so the pieces with odd numbers are patterns:
    // "A (*.a)|*.a|B (*.b)|*.b|" gives "*.a;*.b".
    for (size_t at = 0, piece = 0; at < filterTexts.size(); ++piece) {
        size_t bar = filterTexts.find('|', at);
        if (bar == std::string::npos) bar = filterTexts.size();
        if (piece % 2 == 1 && bar > at) {
            if (!patterns.empty()) patterns += ';';
            patterns += filterTexts.substr(at, bar - at);
        }
        at = bar + 1;
    }
    std::string filters;
    // The joined entry goes in front, so a remembered filter index counts it as well.
    if (!patterns.empty())
        filters = resourceText(RES_STR_BITMAPS) + " (" + patterns + ")|" + patterns + "|";
    filters += filterTexts + resourceText(2216);
    int32_t index = filterIndex ? *filterIndex : 0;
    uint32_t flags =
        FDLG_PREVIEW_ALLOWED | FDLG_OPEN_TEXTS | (gModule.filePreviewOn ? FDLG_PREVIEW_ON : 0u);
    int32_t selection = 0;
    // The dialog works on a copy, so the caller's file changes only when one is chosen.
    FileSpec spec = *file;
    const int result = fdlg_openDialog(&spec, 2162, fdlg_text(filters.c_str()), &index,
                                       FDLG_NO_TEXT, FDLG_NO_TEXT, &selection, &flags,
                                       [](const char*, WINDOW) { return FDLG_PREVIEW_BY_THREAD; });
    if (result == FDLG_CHOSEN) {
        gModule.filePreviewOn = flags & FDLG_PREVIEW_ON;
        *file = spec;
        if (filterIndex) *filterIndex = index;
    }
    return result;
}

long bmp_object_dlg_cb(WINDOW win, EVENT* ep) {
    auto start = [&](BitmapDialogState* s) {
        // The window data is the document bmp_runObjectDialog passed on creation; the object
        // edited is its selection at that moment.
        s->doc = reinterpret_cast<Document*>(xvt_vobj_get_data(win));
        s->obj = s->doc ? s->doc->selection : nullptr;
        if (!s->obj || s->obj->kind != OBJ_KIND_BITMAP) return false;
        onCreate(win, s);
        return true;
    };
    auto handle = [&](BitmapDialogState* s) {
        switch (ep->type) {
            case E_TIMER:
                if (ep->v.timer.id != s->timer) break;
                // Destroyed before the file dialog opens, so no further tick can open a second one
                // while it is up.
                xvt_timer_destroy(s->timer);
                s->timer = 0;
                chooseFile(win, s);
                break;
            case E_CONTROL:
                onControl(win, s, ep);
                break;
            case E_CLOSE:
                xvt_vobj_destroy(win);
                break;
            default:
                break;
        }
    };
    return handleWithState(win, ep, gModule.state, start, handle);
}

// Runs the dialog on the selected bitmap and returns 1 only after OK. The result is cleared first,
// because closing and cancelling destroy the window without setting it.
int bmp_runObjectDialog(Document* doc) {
    if (!doc || !doc->selection || doc->selection->kind != OBJ_KIND_BITMAP) return 0;
    ui_dialogResult() = 0;
    // What the dialog's events change of the view is not the document's.
    const int16_t viewChanged = doc->viewChanged;
    doc->viewChanged = 0;
    const int hook = ui_beforeModal(RES_DLG_BITMAP, 0, 0);
    xvt_dlg_create_res(WD_MODAL, RES_DLG_BITMAP, EM_ALL, bmp_object_dlg_cb,
                       reinterpret_cast<long>(doc));
    doc->viewChanged = viewChanged;
    const bool confirmed = ui_dialogResult() != 0;
    if (confirmed) {
        xvt_app_process_pending_events();
        docsvc_do<&DocCacheServices::invalidateObjectCache>("invalidateObjectCache", doc,
                                                            doc->selection);
    }
    ui_afterModal(doc, hook, confirmed && !doc->placementPending);
    return confirmed ? 1 : 0;
}

// Edits an existing object, and only OK marks the document as modified. bmp_placeObject calls
// bmp_runObjectDialog directly instead.
int bmp_objectDialog(Document* doc) {
    const int result = bmp_runObjectDialog(doc);
    if (result) doc_setModified(doc, 1);
    return result;
}

// Creates the object through the dialog; without one, as after a cancel, the tool is reset and
// obj_finishNewPlacement is not reached.
int bmp_placeObject(const char*, Document* doc) {
    if (!doc) return 0;
    DocObject* obj = obj_newThroughDialog(
        doc, OBJ_KIND_BITMAP, [](Document* d, DocObject*) { return bmp_runObjectDialog(d) != 0; });
    if (!obj) {
        doc->tool = 1;
        return 0;
    }
    obj_finishNewPlacement(doc, obj, UNDO_INSERT_BITMAP, kPlaceUndoMask, false);
    return 1;
}

void bmp_installObjectKind() {
    // Starts from the services already registered, so entries not set here keep their values.
    ObjectKindServices bitmaps = doc_objectKind(OBJ_KIND_BITMAP);
    bitmaps.rebuild = [](DocObject* obj) {
        bmp_setObjectBox(obj);
        return 1;
    };
    bitmaps.draw = [](Document* doc, DocObject* obj, int16_t) { bmp_drawObject(doc, obj); };
    bitmaps.edit = [](Document* doc, DocObject*) { return bmp_objectDialog(doc); };
    bitmaps.check = bmp_checkObjectFile;
    doc_registerObjectKind(OBJ_KIND_BITMAP, &bitmaps);
}

void preview_tellUser() {
    for (const UserReport& r : preview_module().reports.take())
        if (r.code == PREVIEW_REPORT_NO_DIRECTORY)
            docsvc_showText(withArgument(RES_STR_PREVIEW_DIRECTORY, r.text).c_str());
}

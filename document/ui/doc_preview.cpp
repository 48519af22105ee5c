/*
 * Renders the whole page into an off-screen picture and converts that to a bitmap, using the same
 * object loop as the window. The document's view is temporarily replaced by one that fits the page
 * into the picture, then put back. Object bounds follow the view and are therefore recomputed
 * after both changes. While the objects are drawn, offscreenDC holds the picture; both
 * doc_drawObjects and the placeholder find their surface there.
 */
#include "document/ui/doc_preview.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "document/doc_calls.h"
#include "document/doc_view.h"
#include "document/document.h"
#include "document/object_geometry.h"
#include "document/ui/doc_paint.h"
#include "document/ui/documents.h"
#include "platform/xvt/xvt.h"

namespace {

constexpr int32_t kBits = 8;
constexpr int32_t kFileHeader = 14;

// What the preview changes of the document's view.
struct ViewFields {
    uint32_t viewFlags;
    int32_t screenCacheMode;
    double originX, originY;
    double pixelsPerMmX, pixelsPerMmY;
    Rect16 viewRect;
    void* offscreenDC;
};

// The values follow the field order of ViewFields. A further field has to be added to the struct,
// here and in restoreView, or the preview would leave it changed.
ViewFields saveView(const Document* doc) {
    return ViewFields{doc->viewFlags,    doc->screenCacheMode, doc->originX,  doc->originY,
                      doc->pixelsPerMmX, doc->pixelsPerMmY,    doc->viewRect, doc->offscreenDC};
}

void restoreView(Document* doc, const ViewFields& v) {
    doc->viewFlags = v.viewFlags;
    doc->screenCacheMode = v.screenCacheMode;
    doc->originX = v.originX;
    doc->originY = v.originY;
    doc->pixelsPerMmX = v.pixelsPerMmX;
    doc->pixelsPerMmY = v.pixelsPerMmY;
    doc->viewRect = v.viewRect;
    doc->offscreenDC = v.offscreenDC;
}

}  // namespace

void* doc_renderPreview(Document* doc, int32_t* size) {
    if (size) *size = 0;
    // The negated comparisons refuse NaN as well as zero and negative sizes, since the page size
    // is a divisor below.
    if (!doc || !(doc->pageWidth > 0) || !(doc->pageHeight > 0)) return nullptr;
    int width = DOC_PREVIEW_SIDE, height = DOC_PREVIEW_SIDE;
    // The longer side gets the full length and the other is scaled and cut to whole pixels: a page
    // of 420 by 297 becomes 150 by 106.
    if (doc->pageWidth > doc->pageHeight)
        height = int(doc->pageHeight * DOC_PREVIEW_SIDE / doc->pageWidth);
    else
        width = int(doc->pageWidth * DOC_PREVIEW_SIDE / doc->pageHeight);
    // A very narrow page can come out as 0 pixels, so at least one pixel is requested per side.
    WINDOW picture = xvt_pict_create(std::max(width, 1), std::max(height, 1));
    if (!picture) return nullptr;
    const RCT all{0, 0, short(height), short(width)};
    xvt_dwin_draw_pict(picture, NULL_WIN, &all, nullptr, ROP_WHITE);

    const ViewFields saved = saveView(doc);
    // The preview flag directs the drawing to offscreenDC and makes the loop take objects whatever
    // their position in the window.
    doc->viewFlags |= VIEW_F_SCREEN | VIEW_F_PREVIEW;
    doc->screenCacheMode = 1;
    doc->repaintAll = 1;
    doc->originX = doc->originY = 0;
    doc->viewRect = Rect16{0, 0, short(height), short(width)};
    doc->pixelsPerMmX = width / doc->pageWidth;
    doc->pixelsPerMmY = height / doc->pageHeight;
    obj_updateAllBounds(doc, nullptr);
    doc->offscreenDC = picture;

    // The cache records are set aside around the drawing, because objects are drawn here at the
    // scale of the preview and not of the window.
    void* records = docsvc_call<&DocCacheServices::saveCacheRecords>(
        "saveCacheRecords", static_cast<void*>(nullptr), doc);
    doc_drawObjects(doc, 0);
    if (records)
        docsvc_do<&DocCacheServices::restoreCacheRecords>("restoreCacheRecords", doc, records);

    restoreView(doc, saved);
    // The bounds still hold preview pixels at this point and must be brought back to the window's
    // scale.
    obj_updateAllBounds(doc, nullptr);
    doc_setClipToView(doc);

    size_t bytes = 0;
    // The conversion reads the picture, so the picture is destroyed only afterwards.
    void* dib = docsvc_call<&DocPictureServices::pictureToDib>(
        "pictureToDib", static_cast<void*>(nullptr), picture, kBits, &bytes);
    xvt_vobj_destroy(picture);
    // The size counts a file header that is not in the returned memory: a DIB of 1000 bytes
    // reports 1014. Reading that many bytes from the pointer would run past its end.
    if (dib && size) *size = int32_t(bytes + kFileHeader);
    return dib;
}

void doc_drawPreviewPlaceholder(Document* doc, DocObject*, const Box* box) {
    if (!doc || !box || !doc->offscreenDC) return;
    auto picture = static_cast<WINDOW>(doc->offscreenDC);
    Rect16 r = coord_boxToWindow(doc, box);
    // The corners are put in order before the frame and the two diagonals are drawn from them.
    if (r.bottom < r.top) std::swap(r.top, r.bottom);
    if (r.right < r.left) std::swap(r.left, r.right);
    xvt_dwin_set_std_cpen(picture, TL_PEN_BLACK);
    const CBRUSH hollow{PAT_HOLLOW, COLOR_BLACK};
    xvt_dwin_set_cbrush(picture, &hollow);
    xvt_dwin_set_draw_mode(picture, M_COPY);
    const RCT frame{r.top, r.left, r.bottom, r.right};
    xvt_dwin_draw_rect(picture, &frame);
    xvt_dwin_draw_set_pos(picture, PNT{r.top, r.left});
    xvt_dwin_draw_line(picture, PNT{r.bottom, r.right});
    xvt_dwin_draw_set_pos(picture, PNT{r.bottom, r.left});
    xvt_dwin_draw_line(picture, PNT{r.top, r.right});
}

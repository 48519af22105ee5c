// The preview image a document file may carry: the document drawn into a picture whose longer
// side is 150 pixels, as a packed 8-bit device-independent bitmap of 2953 pixels per metre.
#pragma once

#include <cstdint>

struct Box;
struct Document;
struct DocObject;

constexpr int32_t DOC_PREVIEW_SIDE = 150;

// The picture as a packed DIB (std::malloc memory, the caller's to free) with size its size as a
// BMP file (DIB + 14); null with size 0 when it cannot be made. The document's view is left as
// it was.
void* doc_renderPreview(Document* doc, int32_t* size);
// An object its owner does not draw into the preview: the window rectangle of box outlined in
// black with both diagonals, in the preview's picture.
void doc_drawPreviewPlaceholder(Document* doc, DocObject* obj, const Box* box);

// Bitmap objects: an image file shown in a document, read through the import filters whenever it
// is drawn (on screen from the preview cache when the object asks for it). Placing one, its
// property dialog 155, the check of its file when a document is opened, and its drawing on the
// screen, in the plot preview and on the printer; cutting jobs leave it out.
#pragma once

#include <cstdint>
#include <string>

#include "document/document.h"
#include "platform/fsys.h"
#include "platform/xvt/xvt.h"

enum : int { RES_DLG_BITMAP = 155 };

// Controls of dialog 155.
enum : int {
    BMPDLG_NAME = 4,
    BMPDLG_POS_X = 5,
    BMPDLG_POS_Y = 6,
    BMPDLG_HEIGHT = 7,  // h: the y extent
    BMPDLG_WIDTH = 8,   // b: the x extent (width x width factor)
    BMPDLG_CHOOSE = 9,
    BMPDLG_PIXEL_HEIGHT = 10,
    BMPDLG_PIXEL_WIDTH = 11,
    BMPDLG_SIZE = 12,  // bits and bytes of the image
    BMPDLG_FACTOR = 13,
    BMPDLG_COMPUTE_HEIGHT = 14,  // 14..16: h, b, factor computed
    BMPDLG_HIDE = 17,
    BMPDLG_PREVIEW = 18,
    BMPDLG_REBUILD = 19,
};

// Strings.
enum : int {
    RES_STR_BITMAP_SIZE_MISSING = 2013,
    RES_STR_NO_BITMAP = 2030,
    RES_STR_WRONG_BITMAP = 2031,
    RES_STR_PREVIEW_DIRECTORY = 2066,
    RES_STR_PREVIEW_CHANGED = 2340,
    RES_STR_BITMAPS = 2362,
};

// Which value dialog 155 computes from the other two.
enum : int32_t { BMP_COMPUTE_H = 0, BMP_COMPUTE_B = 1, BMP_COMPUTE_FACTOR = 2 };

// The sizes of dialog 155 and the one computed from the others.
struct BitmapSizeValues {
    double b, h, factor;
    int32_t pixelWidth, pixelHeight;
    int32_t computed;
};
// Recomputes the chosen value: h = pixel height x b / (pixel width x factor), b = pixel width x h
// x factor / pixel height, factor = pixel height x b / (pixel width x h); 0 (the factor 1.0)
// where a divisor is 0.
void bmp_recomputeSize(BitmapSizeValues* v);
// The depth and bytes of an image: "%d  (%ld kB)" up to 1024 kB, else "%d  (%.1lf MB)".
std::string bmp_sizeText(int32_t width, int32_t height, int32_t bits);

// The working copy of dialog 155.
struct BitmapDialogState {
    Document* doc = nullptr;
    DocObject* obj = nullptr;
    BitmapSizeValues size{};
    double x = 0, y = 0;
    DirRecord bitmapDir{};
    int32_t bitmapType = 0;
    FileSpec file{}, backup{};
    int32_t bits = -1;
    bool sizesValid = false;
    int32_t previewStatus = 0;
    bool hide = false, preview = false, rebuild = false;
    int32_t shownComputed = -1;
    long timer = 0;
    ~BitmapDialogState();
};

struct BitmapObjectModule {
    BitmapDialogState* state = nullptr;  // while dialog 155 is open
    bool filePreviewOn = false;          // the preview switch of the image open dialog
};
BitmapObjectModule& bmp_objectModule();

// The object's image file (its directory record and name).
FileSpec bmp_objectFile(const DocObject* obj);
// Sets the untransformed box: y from position y to position y + height, x from position x to
// position x + width x width factor.
void bmp_setObjectBox(DocObject* obj);
// The pixel size and depth of the file (the object's own without one): 1 when a filter claimed
// it, else 0 with -1 in every output given.
int bmp_readImageSize(Document* doc, DocObject* obj, const FileSpec* file, int32_t* width,
                      int32_t* height, int32_t* bits);
// After a document was read: 1 when the image file can be read. A preview is switched off when the
// image is too small for one, and one that is missing or stale is rebuilt when the user agrees.
int bmp_checkObjectFile(Document* doc, DocObject* obj);
// The kind's drawer.
void bmp_drawObject(Document* doc, DocObject* obj);

// The open dialog for images: the filters' types behind one entry for all of them, then every
// file; the preview switch kept for the run. The dialog's result (2 a file chosen, then in file).
int bmp_openFileDialog(FileSpec* file, int32_t* filterIndex);

// Dialog 155 on the selection head: 1 when confirmed.
int bmp_runObjectDialog(Document* doc);
long bmp_object_dlg_cb(WINDOW win, EVENT* ep);
// The dialog on the selected bitmap; a confirmed one marks the document modified.
int bmp_objectDialog(Document* doc);
// A new bitmap object filled in by the dialog: 1 when placed, 0 when cancelled.
int bmp_placeObject(const char* context, Document* doc);

// Registers the bitmap kind's draw, edit, check and rebuild entries.
void bmp_installObjectKind();
// Shows what the preview cache kept for the user (its directory that cannot be made).
void preview_tellUser();

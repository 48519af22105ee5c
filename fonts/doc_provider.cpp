/*
 * Fills tables of callbacks with the font library's functions and hands them to the document
 * model, which can then lay out text, find font files and draw texts and symbols through them.
 * Small lambdas stand in where a signature or a result convention differs. Starting each table
 * from {} leaves unset entries null.
 */
#include "fonts/doc_provider.h"

#include <string>

#include <unistd.h>

#include "document/doc_services.h"
#include "fonts/font_driver.h"
#include "fonts/font_manager.h"
#include "fonts/logo_driver.h"
#include "fonts/text_layout.h"
#include "fonts/text_object.h"
#include "fonts/text_path.h"
#include "fonts/text_shape.h"
#include "platform/text.h"

void font_installDocServices() {
    DocTextServices text{};
    // Reads the module at the time of the call, so a later change of textRefV is seen.
    text.textRefV = [] { return text_module().textRefV; };
    text.freeTextRuns = [](Document*, DocObject* obj) { text_freeRunArrays(obj); };
    text.countTextLines = text_countLines;
    text.updateTextLineCount = text_updateLineCount;
    text.computeTextWidth = text_computeWidth;
    text.attachToShape = text_attachToShape;
    text.attachToPath = text_attachToPath;
    text.detachFromShape = text_detachFromShapeCmd;
    text.detachFromPath = text_detachFromPathCmd;
    text.mapPointIntoShape = text_mapPointIntoShape;
    text.mapPointOnArc = text_mapPointOnArc;
    text.loadShapeBoundary = text_loadShapeBoundary;
    text.readGlyphPoints = font_readGlyphPoints;
    doc_installTextServices(&text);

    DocFontFileServices files{};
    files.locateName = [](int32_t list, const char* name, char* dirName, int16_t searchAll) {
        return font_locateName(list, name, dirName, searchAll);
    };
    files.resolveFontPath = [](int32_t list, const char* name, const char* dirName, char* out,
                               int32_t size) {
        std::string path;
        // A path that resolves may still name no file, so existence is tested too. On failure the
        // result is 0 and out is left untouched.
        if (font_resolvePath(list, name, dirName, &path) != 0 || ::access(path.c_str(), F_OK) != 0)
            return 0;
        text_copy(out, size_t(size), path);
        return 1;
    };
    files.defaultDirName = [](int32_t list, char* out) {
        // The result code is dropped here; an empty name is how the caller sees the failure.
        if (font_getDefaultDirName(list, out) != 0) out[0] = '\0';
    };
    doc_installFontFileServices(&files);

    ObjectKindServices texts{};
    texts.draw = [](Document* doc, DocObject* obj, int16_t) { text_buildOutline(doc, obj); };
    texts.rebuild = [](DocObject* obj) {
        text_layoutText(obj);
        // Reports 1 whatever the layout came to.
        return 1;
    };
    doc_registerObjectKind(OBJ_KIND_TEXT, &texts);
    ObjectKindServices symbols{};
    symbols.draw = [](Document* doc, DocObject* obj, int16_t) { font_drawLogoObject(doc, obj); };
    doc_registerObjectKind(OBJ_KIND_SYMBOL, &symbols);
}

// The import front end: outlines (a loop list, or a vector file converted) become symbol or
// point-data objects of the document, placed by the flags, a dialog or the mouse; the result of a
// conversion as one object per colour.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/fsys.h"

struct Document;
struct DocObject;
struct Path;
struct ImportRequest;
struct ImportConversion;
struct ColourEntry;
struct ProgressBox;

// The bus record of MSG_VECTOR_IMPORT_BEGIN and MSG_VECTOR_IMPORT_END.
struct VectorImportNotice {
    int32_t tag;  // BUSREC_VECTOR_IMPORT
    int32_t size;
    Document* document;
    int32_t zero;
    char rest[260];
};

// Flags of imp_importFile.
enum : int32_t {
    IMP_F_SYMBOL = 0x1,           // a symbol (kind 2), else point data (kind 3)
    IMP_F_TAKE_PLACE = 0x2,       // position and size of the source object; no dialog
    IMP_F_REPLACE = 0x4,          // the source object is deleted in the same undo step
    IMP_F_SOURCE_COLOUR = 0x8,    // the source object's colour
    IMP_F_KEEP_SELECTION = 0x10,  // the new object joins the selection
    IMP_F_ENTRY_COLOUR = 0x20,    // the colour of the ColourEntry given as source
    IMP_F_NAMED = 0x40,           // "library,name" given; placed by the mouse from (0, 0)
    IMP_F_MARK = 0x80,            // object flags |= 0x4
};

// Results of imp_importFile and imp_objectFromPath.
enum : int {
    IMP_DONE = 0,
    IMP_NOT_COMPLETED = 1,      // the new object could not be completed and was removed
    IMP_CONVERTED = 2,          // a vector file was converted and its objects placed
    IMP_NO_OBJECT_MEMORY = -1,  // imp_objectFromPath: no object
    IMP_NAME_CANCELLED = -2,    // imp_objectFromPath: the name question was cancelled
    IMP_CONVERT_FAILED = -2,    // imp_importFile: the conversion failed or was cancelled
    IMP_NAME_REFUSED = -3,      // a symbol or library name that is not a plain name
    IMP_PLACEMENT_CANCELLED = -4,
    IMP_NOTHING = -100,  // the file type is unknown, or no loops and no file
};

// What the import needs from the user interface and the font library (the shell installs it).
struct ImportServices {
    int32_t version;
    int32_t size;
    // Asks the symbol name (256 bytes) and its library (32 bytes) with the prompt text; 0 when
    // cancelled.
    int (*askSymbolName)(char* name, char* library, const char* prompt);
    // The full path of the symbol's file in the library (a symbol directory's name) into out;
    // 0 when it has none.
    int (*resolveSymbolPath)(const char* name, const char* library, char* out, size_t size);
    // Registers a symbol file written in the library's list.
    int (*registerSymbolFile)(const char* name, const char* library);
    // Appends a preview of the symbol to its library file.
    int (*writeSymbolPreview)(const char* path, int width, int height);
    // The progress callback of a conversion (0 when the user cancelled).
    int (*progress)(ProgressBox* box);
};
constexpr int32_t IMP_SERVICES_VERSION = 1;
// Installs a copy; null takes every entry away. 0; SERVICES_ERR_LAYOUT for a record of another
// version or size, which changes nothing.
int imp_installServices(const ImportServices* services);
const ImportServices& imp_services();

// Every outline the import makes goes through here. loops: made into the new object (the list
// stays the caller's); else file: a vector file converted by type. source: a DocObject* for
// IMP_F_TAKE_PLACE, IMP_F_REPLACE and IMP_F_SOURCE_COLOUR, a ColourEntry* for IMP_F_ENTRY_COLOUR.
// outlineFlags: the flags of contour_loadObjectExtent. An IMP_ result.
int imp_importFile(Document* doc, Path* loops, const char* name, int32_t flags, int32_t undoCode,
                   const FileSpec* file, int32_t outlineFlags, void* source);
// A symbol or point-data object from the loops, at the head of the selection.
int imp_objectFromPath(Document* doc, Path* loops, const char* name, bool asSymbol,
                       int32_t outlineFlags, int32_t flags);
// Converts the file that the request's detection typed and places its objects: a symbol asks its
// name and library first; several objects are grouped and the group's dialog runs, one object runs
// its own. Non-zero when the objects were placed.
int imp_convertFile(Document* doc, ImportRequest* req, bool asSymbol, const char* baseName);
// The result step of a conversion: one object per colour, all moved so that the drawing's
// lower-left corner is at the origin. 0.
int imp_placeResult(ImportRequest* req, ImportConversion* c);

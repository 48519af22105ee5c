/*
 * Builds a record of the program's names and numbers and hands them out through getters.
 * cfg_initIdentity fills a new record, taking each text from the core service or, without one,
 * from the built-in table, and then puts it into the global pointer that the getters read.
 * cfg_freeIdentity empties that pointer, after which the getters fall back to empty texts and
 * zeros. The version and the constant answers at the end do not depend on the record.
 */
#include "core/app_identity.h"

#include <cstring>
#include <memory>

#include "core/app_version.h"
#include "core/core_services.h"
#include "core/services_record.h"
#include "platform/text.h"

namespace {

struct BuiltinString {
    int id;
    const char* text;
};

// The identity's string resources.
const BuiltinString kIdentityStrings[] = {
    {RES_STR_HELP_FILE_BASE, "KaHlp"},       {RES_STR_DOCUMENT_EXTENSION, "KAL"},
    {RES_STR_TEMP_PREFIX, "~KAL"},           {RES_STR_CLIPBOARD_FILE, "KALVIO.CLP"},
    {RES_STR_INI_SECTION, "Kalvio/Windows"}, {RES_STR_INI_FILE_NAME, "KAL32.INI"},
    {RES_STR_PRODUCT_NAME, "Kalvio"},
};

std::unique_ptr<AppIdentity> gIdentity;

// The service is looked up anew for each text, so one cfg_initIdentity without it traces the
// missing service seven times.
void fetch(int id, char* field, int size) {
    auto source = core_services().identityString;
    if (!source) {
        core_traceMissingService("identityString");
        source = cfg_builtinIdentityString;
    }
    // Emptied first and again on failure, since a source may fail after writing part of the text.
    field[0] = 0;
    if (!source(id, field, size)) field[0] = 0;
    // Ends the text even if the source filled the whole field; tempPrefix with its 10 bytes thus
    // holds at most 9 characters.
    field[size - 1] = 0;
}

}  // namespace

// An unknown id leaves buf untouched.
const char* cfg_builtinIdentityString(int id, char* buf, int size) {
    if (!buf || size <= 0) return nullptr;
    for (const BuiltinString& s : kIdentityStrings) {
        if (s.id == id) {
            text_copy(buf, size_t(size), s.text);
            return buf;
        }
    }
    return nullptr;
}

int cfg_initIdentity() {
    auto id = std::unique_ptr<AppIdentity>(new (std::nothrow) AppIdentity{});
    // The non-throwing new turns a lack of memory into an error code, and an earlier record stays
    // in use.
    if (!id) return CFG_ERR_IDENTITY;
    id->aboutPictureId = 1000;
    id->toolCount = 13;
    id->paletteColumns = 5;
    id->paletteRows = 3;
    fetch(RES_STR_PRODUCT_NAME, id->productName, sizeof id->productName);
    fetch(RES_STR_INI_FILE_NAME, id->iniFileName, sizeof id->iniFileName);
    fetch(RES_STR_TEMP_PREFIX, id->tempPrefix, sizeof id->tempPrefix);
    fetch(RES_STR_DOCUMENT_EXTENSION, id->documentExtension, sizeof id->documentExtension);
    fetch(RES_STR_HELP_FILE_BASE, id->helpFileBase, sizeof id->helpFileBase);
    fetch(RES_STR_INI_SECTION, id->iniSection, sizeof id->iniSection);
    fetch(RES_STR_CLIPBOARD_FILE, id->clipboardFile, sizeof id->clipboardFile);
    // Published only when complete. An earlier record is destroyed here, and text pointers taken
    // from it end with it.
    gIdentity = std::move(id);
    return 0;
}

int cfg_freeIdentity() {
    gIdentity.reset();
    return 0;
}

// Without a record the getter returns a literal, so callers get a valid string and not null.
#define KAL_IDENTITY_TEXT(getter, field)          \
    const char* getter() {                        \
        return gIdentity ? gIdentity->field : ""; \
    }
KAL_IDENTITY_TEXT(cfg_productName, productName)
KAL_IDENTITY_TEXT(cfg_tempPrefix, tempPrefix)
KAL_IDENTITY_TEXT(cfg_clipboardFile, clipboardFile)
KAL_IDENTITY_TEXT(cfg_iniFileName, iniFileName)
KAL_IDENTITY_TEXT(cfg_iniSection, iniSection)
KAL_IDENTITY_TEXT(cfg_documentExtension, documentExtension)
KAL_IDENTITY_TEXT(cfg_helpFileBase, helpFileBase)
#undef KAL_IDENTITY_TEXT

int32_t cfg_aboutPictureId() {
    return gIdentity ? gIdentity->aboutPictureId : 0;
}
int32_t cfg_toolCount() {
    return gIdentity ? gIdentity->toolCount : 0;
}
int32_t cfg_paletteColumns() {
    return gIdentity ? gIdentity->paletteColumns : 0;
}
int32_t cfg_paletteRows() {
    return gIdentity ? gIdentity->paletteRows : 0;
}

void sys_programVersion(int32_t* major, int32_t* minor, int32_t* build) {
    if (major) *major = KAL_VERSION_MAJOR;
    if (minor) *minor = KAL_VERSION_MINOR;
    if (build) *build = KAL_VERSION_BUILD;
}

int cfg_isOwnDocument(int32_t) {
    return 1;
}
int cfg_returnZero() {
    return 0;
}
void cfg_ignoreString(const char*) {}
int sys_true4() {
    return 1;
}

/*
 * Matches a source file to one of ten converter types, keeps the list of files waiting for
 * conversion and converts one file at a time. conv_detectType yields a type number,
 * conv_queueAppend stores it as the type's short name, and conv_entryType turns that name back
 * into the number conv_convertFile takes; the callers connect these steps. The type table and the
 * preview hook live in gTypes, the queue pointer in conv_state(), and neither is locked.
 * conv_queueCreate must have succeeded before an append can; without a queue the other queue calls
 * do nothing or report it as empty.
 */
#include "fontconv/conv_queue.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "core/array.h"
#include "core/file_services.h"
#include "core/system.h"
#include "fontconv/fds_font.h"
#include "fontconv/grafitronic.h"
#include "fontconv/older_gen.h"
#include "fontconv/swapped.h"
#include "fontconv/type1.h"
#include "fontconv/urw.h"
#include "platform/atomic_file.h"
#include "platform/bytes.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace {

// Forwards to conv_trueTypeDetect, which answers 0 for every path, so detection never yields type
// 4.
int16_t trueTypeNever(const char* path) {
    return conv_trueTypeDetect(path);
}

// A row's index is its type number, matching the CONV_TYPE_ constants, so rows cannot be reordered
// on their own. Short names must be distinct and no longer than 15 characters, the most
// conv_entryType compares; "Kalvio 2.x Font" uses exactly 15.
const ConverterType kBuiltTypes[CONV_TYPE_COUNT] = {
    {"Kalvio 2.x Font", "Kalvio 2.x Font", ".FNT", conv_v2FontDetect, conv_v2FontConvert},
    {"PostScript Type 1", "Type 1 Font", ".FNT", conv_type1Detect, conv_type1Convert},
    {"Kalvio 2.x Logo", "Kalvio 2.x Logo", ".LGO", conv_v2LogoDetect, conv_v2LogoConvert},
    {"URW Font", "URW Font", ".FNT", conv_urwFontDetect, conv_urwFontConvert},
    {"TrueType Font", "TType Font", ".FNT", trueTypeNever, conv_trueTypeConvert},
    {"Grafitronic Logo", "Grafi. Logo", ".LGO", conv_grafitronicLogoDetect,
     conv_grafitronicLogoConvert},
    {"URW Logo", "URW Logo", ".LGO", conv_urwLogoDetect, conv_urwLogoConvert},
    {"Tafelon Font", "Tafelon Font", ".FNT", conv_swappedFontDetect, conv_swappedFontConvert},
    {"Tafelon Logo", "Tafelon Logo", ".LGO", conv_swappedLogoDetect, conv_swappedLogoConvert},
    {"FDS Font", "FDS Font", ".FNT", conv_fdsFontDetect, conv_fdsFontConvert},
};
// The order in which the detectors are asked: the stricter tests first.
const int kDetectOrder[CONV_TYPE_COUNT] = {0, 2, 7, 8, 6, 5, 1, 3, 9, 4};

// A working copy of the built table: replaced handlers change this copy, and constructing a new
// one brings the built rows back.
struct TypeModule {
    ConverterType types[CONV_TYPE_COUNT];
    ConvLogoPreview preview = nullptr;
    TypeModule() { std::memcpy(types, kBuiltTypes, sizeof types); }
};
TypeModule gTypes;

DynArray* queue() {
    return conv_state().queue;
}

// A name field of a queue line: padded to 18, or cut to 14 with "..." and two blanks.
std::string nameField(const char* name) {
    std::string s = name ? name : "";
    // A name of 17 characters still gets one blank; from 18 characters on the cut form is used, so
    // a blank always separates the fields.
    if (s.size() < 18) return s + std::string(18 - s.size(), ' ');
    return s.substr(0, 14) + "...  ";
}

}  // namespace

const ConverterType* conv_type(int type) {
    return type >= 0 && type < CONV_TYPE_COUNT ? &gTypes.types[type] : nullptr;
}

// Null is accepted for both: conv_detectType skips a row without a detector, and conv_convertFile
// answers CONV_ERR_NO_CONVERTER for one without a converter.
void conv_setTypeHandlers(int type, ConvDetect detect, ConvConvert convert) {
    if (type < 0 || type >= CONV_TYPE_COUNT) return;
    gTypes.types[type].detect = detect;
    gTypes.types[type].convert = convert;
}

void conv_resetTypes() {
    // The preview hook is not part of the built table and a new TypeModule sets it to null, so it
    // is carried across the reset.
    const ConvLogoPreview preview = gTypes.preview;
    gTypes = TypeModule{};
    gTypes.preview = preview;
}

void conv_setLogoPreview(ConvLogoPreview preview) {
    gTypes.preview = preview;
}

bool conv_typeIsFont(int type) {
    const ConverterType* t = conv_type(type);
    return t && std::strcmp(t->extension, ".FNT") == 0;
}

// The first claim wins: a file that both type 7 and type 3 would accept comes out as 7, because 7
// stands earlier in kDetectOrder.
int conv_detectType(const char* path) {
    for (int type : kDetectOrder)
        if (gTypes.types[type].detect && gTypes.types[type].detect(path)) return type;
    return CONV_TYPE_UNKNOWN;
}

int16_t conv_trueTypeDetect(const char*) {
    return 0;
}

int conv_trueTypeConvert(ConvJob*) {
    return CONV_ERR_NO_CONVERTER;
}

int conv_queueCreate() {
    // A repeated call keeps the existing queue and its entries.
    if (queue()) return CONV_OK;
    conv_state().queue = arr_create(16, int32_t(sizeof(QueueEntry)));
    return queue() ? CONV_OK : CONV_ERR_MEMORY;
}

void conv_queueDestroy() {
    if (queue()) arr_destroy(queue());
    // With the pointer cleared, a second destroy does nothing and conv_queueCreate can build a new
    // queue.
    conv_state().queue = nullptr;
}

int32_t conv_queueCount() {
    return queue() ? queue()->count : 0;
}

bool conv_queueAppend(int32_t sourceIndex, const char* source, int type) {
    const ConverterType* t = conv_type(type);
    if (!queue() || !source || !t) return false;
    QueueEntry e{};
    // The comparison is exact, letter case included, so "a.fnt" and "A.FNT" can both be queued.
    // Here e is only a buffer for the entry being compared.
    for (int32_t i = 0; i < queue()->count; ++i)
        if (arr_get(queue(), i, &e) == 0 && std::strcmp(e.source, source) == 0) return false;
    // The scan leaves the last entry it read in e, so it is zeroed before it becomes the new
    // record.
    e = QueueEntry{};
    e.sourceIndex = sourceIndex;
    text_copy(e.source, sizeof e.source, source);
    text_copy(e.destination, sizeof e.destination, conv_destinationName(source));
    text_copy(e.typeName, sizeof e.typeName, t->shortName);
    return arr_append(queue(), &e) == 0;
}

bool conv_queueGet(int32_t index, QueueEntry* out) {
    return queue() && out && arr_get(queue(), index, out) == 0;
}

void conv_queueRemove(int32_t index) {
    if (queue()) arr_delete(queue(), index, 1);
}

void conv_queueClear() {
    if (queue()) arr_clear(queue());
}

// The entry is read into a local copy, so the new name takes effect only once arr_set writes it
// back. A null destination is stored as an empty name.
void conv_queueSetDestination(int32_t index, const char* destination) {
    QueueEntry e{};
    if (!conv_queueGet(index, &e)) return;
    text_copy(e.destination, sizeof e.destination, destination ? destination : "");
    arr_set(queue(), index, &e);
}

int conv_entryType(const QueueEntry& entry) {
    // Trailing blanks and tabs are dropped after the cut to 15 characters, so "URW Font  " still
    // finds type 3. The search uses the current table, not a number kept in the entry.
    std::string name(text_view(entry.typeName).substr(0, 15));
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
        name.pop_back();
    for (int type = 0; type < CONV_TYPE_COUNT; ++type)
        if (name == gTypes.types[type].shortName) return type;
    return CONV_TYPE_UNKNOWN;
}

std::string conv_queueLine(const char* source, const char* destination, int type) {
    const ConverterType* t = conv_type(type);
    return nameField(source) + nameField(destination) + (t ? t->shortName : "---");
}

std::string conv_destinationName(const char* source) {
    std::string s = source ? source : "";
    // "a.b.fnt" gives "a.b". Without a dot rfind returns npos, and substr then keeps the whole
    // name.
    return s.substr(0, s.rfind('.'));
}

// The job records the bare name, which conv_convertFile later hands to file_deleteTemp, while the
// caller gets the full path. With a null job the name is recorded nowhere, so removing the file is
// up to the caller.
int conv_openTempFile(ConvJob* job, std::string* path) {
    char name[64];
    int fd = sys_createTempFile(name, sizeof name);
    if (fd < 0) return -1;
    // The names are unique in the private temp directory: several runs never meet.
    if (job) job->tempFiles.push_back(name);
    if (path) *path = path_join(sys_kindDirectory(FILE_KIND_TEMP), name);
    return fd;
}

void conv_reportProgress(ConvJob* job, int percent) {
    // Clamped for the callback: -5 arrives as 0 and 130 as 100.
    if (job && job->progress)
        job->progress(percent < 0 ? 0 : percent > 100 ? 100 : percent, job->progressUser);
}

int conv_readSource(const std::string& path, size_t most, std::vector<uint8_t>* out) {
    struct stat st {};
    // stat follows links; whatever is not a regular file in the end, such as a directory or a
    // pipe, is refused before it is opened.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return CONV_ERR_SOURCE;
    // Testing the size first keeps an oversized file from being loaded at all.
    if (uint64_t(st.st_size) > most) return CONV_ERR_FAILED;
    if (!bytes::readFile(path, *out)) return CONV_ERR_SOURCE;
    // Tested again on the bytes actually read, as the file may have grown since stat.
    return out->size() > most ? CONV_ERR_FAILED : CONV_OK;
}

size_t conv_readAt(const char* path, long offset, void* buf, size_t n) {
    std::FILE* f = path ? std::fopen(path, "rb") : nullptr;
    if (!f) return 0;
    // A failed seek counts as nothing read. Near the end of the file the count is below n and the
    // rest of buf is not filled, so callers must compare the count.
    const size_t got = std::fseek(f, offset, SEEK_SET) == 0 ? std::fread(buf, 1, n, f) : 0;
    std::fclose(f);
    return got;
}

std::string conv_findSibling(const std::string& dir, const std::string& sourceName,
                             const std::string& extension) {
    // The source name "ABC.x.fnt" with the extension ".pfb" looks for "ABC.pfb".
    const std::string want = sourceName.substr(0, sourceName.find('.')) + extension;
    std::error_code ec;
    std::string other;
    for (const auto& e : std::filesystem::directory_iterator(dir.empty() ? "." : dir, ec)) {
        const std::string name = e.path().filename().string();
        if (strcasecmp(name.c_str(), want.c_str()) == 0 && e.is_regular_file(ec)) {
            if (name == want) return e.path().string();
            // The first match in another letter case is only remembered, since the exact spelling
            // may still follow in directory order.
            if (other.empty()) other = e.path().string();
        }
    }
    return other;
}

std::string conv_destinationPath(const char* targetDir, const char* destination, int type) {
    const ConverterType* t = conv_type(type);
    return path_join(targetDir ? targetDir : "",
                     std::string(destination ? destination : "") + (t ? t->extension : ""));
}

int conv_convertFile(const char* sourceDir, const char* targetDir, const char* source,
                     const char* destination, int type, ConvProgress progress, void* user) {
    const ConverterType* t = conv_type(type);
    // Both type checks come before the output is opened, so a type that cannot be converted
    // creates no file.
    if (!t) return CONV_ERR_TYPE;
    if (!t->convert) return CONV_ERR_NO_CONVERTER;
    ConvJob job;
    std::string name = source ? source : "";
    // An older-generation font is a family of sibling files that its converter finds by name.
    if (type == CONV_TYPE_V2FONT) name = name.substr(0, name.find('.'));
    job.sourcePath = path_join(sourceDir ? sourceDir : "", name);
    job.destinationPath = conv_destinationPath(targetDir, destination, type);
    job.progress = progress;
    job.progressUser = user;
    AtomicFile out;
    if (!out.openUnique(job.destinationPath)) return CONV_ERR_DESTINATION;
    job.destinationFd = out.fd();
    int rc = t->convert(&job);
    for (const std::string& temp : job.tempFiles)
        file_deleteTemp(temp.c_str());
    if (rc != CONV_OK) return rc;  // the aside file goes with `out`
    if (!out.commit()) return CONV_ERR_DESTINATION;
    // The preview is drawn from the file as it landed; a logo without one still reads.
    if (!conv_typeIsFont(type) && gTypes.preview)
        gTypes.preview(job.destinationPath.c_str(), 150, 100, 0);
    return CONV_OK;
}

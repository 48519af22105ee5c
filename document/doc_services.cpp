/*
 * Holds the installed services in one slot per record type and one per object kind, shared by the
 * whole process. An install function hands its record to the slot, which takes or refuses it, and
 * the matching getter gives the document model the record now in place. The snapshot functions run
 * over the same getters and install functions, so they follow the same rules. A new record type
 * needs a slot, an install function and a getter here, and a line in both snapshot functions.
 */
#include "document/doc_services.h"

#include "core/services_record.h"

namespace {
// constinit makes the compiler reject a slot that would need code at start-up to initialise it.
// The slots are therefore ready before any dynamic initialiser runs, and a library may install its
// record at any point of start-up without depending on the order of the source files.
constinit ServicesSlot<DocJobServices, DOC_JOB_SERVICES_VERSION> gJobServices;
constinit ServicesSlot<DocPlotPreviewServices, DOC_PLOT_PREVIEW_SERVICES_VERSION>
    gPlotPreviewServices;
constinit ServicesSlot<DocTextServices, DOC_TEXT_SERVICES_VERSION> gTextServices;
constinit ServicesSlot<DocFontFileServices, DOC_FONT_FILE_SERVICES_VERSION> gFontFileServices;
constinit ServicesSlot<DocTextEditServices, DOC_TEXT_EDIT_SERVICES_VERSION> gTextEditServices;
constinit ServicesSlot<DocNodeEditServices, DOC_NODE_EDIT_SERVICES_VERSION> gNodeEditServices;
constinit ServicesSlot<DocTransformServices, DOC_TRANSFORM_SERVICES_VERSION> gTransformServices;
constinit ServicesSlot<DocShapeServices, DOC_SHAPE_SERVICES_VERSION> gShapeServices;
constinit ServicesSlot<DocColourServices, DOC_COLOUR_SERVICES_VERSION> gColourServices;
constinit ServicesSlot<DocPictureServices, DOC_PICTURE_SERVICES_VERSION> gPictureServices;
constinit ServicesSlot<DocWindowServices, DOC_WINDOW_SERVICES_VERSION> gWindowServices;
constinit ServicesSlot<DocPreviewServices, DOC_PREVIEW_SERVICES_VERSION> gPreviewServices;
constinit ServicesSlot<DocQuestionServices, DOC_QUESTION_SERVICES_VERSION> gQuestionServices;
constinit ServicesSlot<DocDialogServices, DOC_DIALOG_SERVICES_VERSION> gDialogServices;
constinit ServicesSlot<DocCacheServices, DOC_CACHE_SERVICES_VERSION> gCacheServices;
constinit ServicesSlot<DocScreenServices, DOC_SCREEN_SERVICES_VERSION> gScreenServices;
constinit ServicesSlot<DocOutlineServices, DOC_OUTLINE_SERVICES_VERSION> gOutlineServices;
constinit ServicesSlot<DocViewServices, DOC_VIEW_SERVICES_VERSION> gViewServices;
constinit ServicesSlot<DocBarServices, DOC_BAR_SERVICES_VERSION> gBarServices;
constinit ServicesSlot<DocPlugDataServices, DOC_PLUG_DATA_SERVICES_VERSION> gPlugDataServices;
constinit ServicesSlot<DocHostServices, DOC_HOST_SERVICES_VERSION> gHostServices;
// One slot per kind, indexed directly by the OBJ_KIND_* number, so the number must be checked
// against 0 and OBJ_KIND_COUNT before it is used here.
constinit ServicesSlot<ObjectKindServices, OBJ_KIND_SERVICES_VERSION> gKinds[OBJ_KIND_COUNT];
// The answer for a kind number outside the table. The empty braces leave its entries null, and
// since it has static storage a reference to it stays valid.
constexpr ObjectKindServices kNoKind{};
}  // namespace

// An install replaces the record as a whole and does not merge entries: one left null in the new
// record is null afterwards, even if the old record had it. To change a single entry, copy the
// getter's record, alter the copy and install that. The slot's type makes the compiler refuse a
// wrong record type, but nothing checks the name string, so it must be kept in step by hand.
int doc_installJobServices(const DocJobServices* services) {
    return gJobServices.install(services, "DocJobServices");
}
// Returns a reference, so there is no null record to test for; what can be null is the single
// entry, which has to be tested before it is called.
const DocJobServices& doc_jobServices() {
    return gJobServices.get();
}

// The size field guards against a caller built with another layout. On a 64-bit build this record
// is two 4-byte fields and two 8-byte pointers, 24 bytes; a caller whose header had a third entry
// would send 32 and be refused.
int doc_installPlotPreviewServices(const DocPlotPreviewServices* services) {
    return gPlotPreviewServices.install(services, "DocPlotPreviewServices");
}
const DocPlotPreviewServices& doc_plotPreviewServices() {
    return gPlotPreviewServices.get();
}

int doc_installTextServices(const DocTextServices* services) {
    return gTextServices.install(services, "DocTextServices");
}
const DocTextServices& doc_textServices() {
    return gTextServices.get();
}

int doc_installFontFileServices(const DocFontFileServices* services) {
    return gFontFileServices.install(services, "DocFontFileServices");
}
const DocFontFileServices& doc_fontFileServices() {
    return gFontFileServices.get();
}

int doc_installTextEditServices(const DocTextEditServices* services) {
    return gTextEditServices.install(services, "DocTextEditServices");
}
const DocTextEditServices& doc_textEditServices() {
    return gTextEditServices.get();
}

int doc_installNodeEditServices(const DocNodeEditServices* services) {
    return gNodeEditServices.install(services, "DocNodeEditServices");
}
const DocNodeEditServices& doc_nodeEditServices() {
    return gNodeEditServices.get();
}

int doc_installTransformServices(const DocTransformServices* services) {
    return gTransformServices.install(services, "DocTransformServices");
}
const DocTransformServices& doc_transformServices() {
    return gTransformServices.get();
}

int doc_installShapeServices(const DocShapeServices* services) {
    return gShapeServices.install(services, "DocShapeServices");
}
const DocShapeServices& doc_shapeServices() {
    return gShapeServices.get();
}

int doc_installColourServices(const DocColourServices* services) {
    return gColourServices.install(services, "DocColourServices");
}
const DocColourServices& doc_colourServices() {
    return gColourServices.get();
}

// readPreview and freePreview belong together: an image read through one provider's record has to
// be freed before another provider's record takes its place, or it would reach the wrong
// freePreview.
int doc_installPictureServices(const DocPictureServices* services) {
    return gPictureServices.install(services, "DocPictureServices");
}
const DocPictureServices& doc_pictureServices() {
    return gPictureServices.get();
}

int doc_installWindowServices(const DocWindowServices* services) {
    return gWindowServices.install(services, "DocWindowServices");
}
const DocWindowServices& doc_windowServices() {
    return gWindowServices.get();
}

int doc_installPreviewServices(const DocPreviewServices* services) {
    return gPreviewServices.install(services, "DocPreviewServices");
}
const DocPreviewServices& doc_previewServices() {
    return gPreviewServices.get();
}

int doc_installQuestionServices(const DocQuestionServices* services) {
    return gQuestionServices.install(services, "DocQuestionServices");
}
const DocQuestionServices& doc_questionServices() {
    return gQuestionServices.get();
}

int doc_installDialogServices(const DocDialogServices* services) {
    return gDialogServices.install(services, "DocDialogServices");
}
const DocDialogServices& doc_dialogServices() {
    return gDialogServices.get();
}

int doc_installCacheServices(const DocCacheServices* services) {
    return gCacheServices.install(services, "DocCacheServices");
}
const DocCacheServices& doc_cacheServices() {
    return gCacheServices.get();
}

// The version constant of this record is 2, so a record marked 1 is refused even when its size is
// the same.
int doc_installScreenServices(const DocScreenServices* services) {
    return gScreenServices.install(services, "DocScreenServices");
}
const DocScreenServices& doc_screenServices() {
    return gScreenServices.get();
}

int doc_installOutlineServices(const DocOutlineServices* services) {
    return gOutlineServices.install(services, "DocOutlineServices");
}
const DocOutlineServices& doc_outlineServices() {
    return gOutlineServices.get();
}

int doc_installViewServices(const DocViewServices* services) {
    return gViewServices.install(services, "DocViewServices");
}
const DocViewServices& doc_viewServices() {
    return gViewServices.get();
}

int doc_installBarServices(const DocBarServices* services) {
    return gBarServices.install(services, "DocBarServices");
}
const DocBarServices& doc_barServices() {
    return gBarServices.get();
}

// Lists of plug-in data can outlive the record that made them. With freePlugData null nothing is
// freed, so taking the record away while such lists exist leaves their memory allocated.
int doc_installPlugDataServices(const DocPlugDataServices* services) {
    return gPlugDataServices.install(services, "DocPlugDataServices");
}
const DocPlugDataServices& doc_plugDataServices() {
    return gPlugDataServices.get();
}

int doc_installHostServices(const DocHostServices* services) {
    return gHostServices.install(services, "DocHostServices");
}
const DocHostServices& doc_hostServices() {
    return gHostServices.get();
}

int doc_registerObjectKind(int32_t kind, const ObjectKindServices* services) {
    // Tested before the table is indexed, and for a null record too. The valid numbers run from 0
    // to OBJ_KIND_COUNT - 1, so -1 and OBJ_KIND_COUNT itself are both refused.
    if (kind < 0 || kind >= OBJ_KIND_COUNT) return SERVICES_ERR_LAYOUT;
    return gKinds[kind].install(services, "ObjectKindServices");
}

// Uses the same range test as the registration but answers with the empty record, so a caller may
// pass a kind number it has not checked and needs to test only the entry.
const ObjectKindServices& doc_objectKind(int32_t kind) {
    return kind >= 0 && kind < OBJ_KIND_COUNT ? gKinds[kind].get() : kNoKind;
}

DocServicesSnapshot doc_servicesSnapshot() {
    // Without braces the entry pointers start out indeterminate, so each member has to be assigned
    // below; one left out would later be installed as garbage.
    DocServicesSnapshot s;
    // Each assignment copies the record by value, so installs made afterwards do not alter the
    // snapshot. Only the function pointers are kept, not any state behind them.
    s.job = doc_jobServices();
    s.plotPreview = doc_plotPreviewServices();
    s.text = doc_textServices();
    s.fontFiles = doc_fontFileServices();
    s.textEdit = doc_textEditServices();
    s.nodeEdit = doc_nodeEditServices();
    s.transform = doc_transformServices();
    s.shapes = doc_shapeServices();
    s.colour = doc_colourServices();
    s.picture = doc_pictureServices();
    s.window = doc_windowServices();
    s.preview = doc_previewServices();
    s.question = doc_questionServices();
    s.dialog = doc_dialogServices();
    s.cache = doc_cacheServices();
    s.screen = doc_screenServices();
    s.outline = doc_outlineServices();
    s.view = doc_viewServices();
    s.bars = doc_barServices();
    s.plugData = doc_plugDataServices();
    s.host = doc_hostServices();
    for (int32_t kind = 0; kind < OBJ_KIND_COUNT; ++kind)
        s.kinds[kind] = doc_objectKind(kind);
    return s;
}

// Puts records back one by one with no rollback: after a refusal the slot concerned keeps what it
// had, while the others already hold the snapshot's records. The result does not tell which one
// was refused.
int doc_installSnapshot(const DocServicesSnapshot* snapshot) {
    bool failed = false;
    // The call stands on the right of |=, so it runs even when failed is already true; written
    // with || the first refusal would skip the rest. If the text record is refused, for example,
    // the shape record is still installed. With a null snapshot the conditional passes null on,
    // which empties the slot instead of taking a member's address through a null pointer.
    failed |= doc_installJobServices(snapshot ? &snapshot->job : nullptr) != 0;
    failed |= doc_installPlotPreviewServices(snapshot ? &snapshot->plotPreview : nullptr) != 0;
    failed |= doc_installTextServices(snapshot ? &snapshot->text : nullptr) != 0;
    failed |= doc_installFontFileServices(snapshot ? &snapshot->fontFiles : nullptr) != 0;
    failed |= doc_installTextEditServices(snapshot ? &snapshot->textEdit : nullptr) != 0;
    failed |= doc_installNodeEditServices(snapshot ? &snapshot->nodeEdit : nullptr) != 0;
    failed |= doc_installTransformServices(snapshot ? &snapshot->transform : nullptr) != 0;
    failed |= doc_installShapeServices(snapshot ? &snapshot->shapes : nullptr) != 0;
    failed |= doc_installColourServices(snapshot ? &snapshot->colour : nullptr) != 0;
    failed |= doc_installPictureServices(snapshot ? &snapshot->picture : nullptr) != 0;
    failed |= doc_installWindowServices(snapshot ? &snapshot->window : nullptr) != 0;
    failed |= doc_installPreviewServices(snapshot ? &snapshot->preview : nullptr) != 0;
    failed |= doc_installQuestionServices(snapshot ? &snapshot->question : nullptr) != 0;
    failed |= doc_installDialogServices(snapshot ? &snapshot->dialog : nullptr) != 0;
    failed |= doc_installCacheServices(snapshot ? &snapshot->cache : nullptr) != 0;
    failed |= doc_installScreenServices(snapshot ? &snapshot->screen : nullptr) != 0;
    failed |= doc_installOutlineServices(snapshot ? &snapshot->outline : nullptr) != 0;
    failed |= doc_installViewServices(snapshot ? &snapshot->view : nullptr) != 0;
    failed |= doc_installBarServices(snapshot ? &snapshot->bars : nullptr) != 0;
    failed |= doc_installPlugDataServices(snapshot ? &snapshot->plugData : nullptr) != 0;
    failed |= doc_installHostServices(snapshot ? &snapshot->host : nullptr) != 0;
    // The loop covers exactly the valid kind numbers, so a refusal here can come only from a
    // record's version or size. Kinds without an owner are written as well, which removes an owner
    // registered since the snapshot was taken.
    for (int32_t kind = 0; kind < OBJ_KIND_COUNT; ++kind)
        failed |= doc_registerObjectKind(kind, snapshot ? &snapshot->kinds[kind] : nullptr) != 0;
    return failed ? SERVICES_ERR_LAYOUT : 0;
}

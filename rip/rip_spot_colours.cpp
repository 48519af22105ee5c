// The spot colour table, the document's and the job's spot colours, and what the interpreter
// hears of them.
#include "rip/rip_spot_colours.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "core/array.h"
#include "core/messages.h"
#include "platform/numtext.h"
#include "platform/text.h"
#include "plugins/framework/pf_services.h"
#include "rip/rip.h"
#include "rip/rip_ps_setup.h"

namespace {

// Narrows a shared table of spot colours in two passes: first to full-tint entries whose names are
// process colours or occur in the document, then to selected entries bearing those names, which
// become the job's separations. Both passes read the host table's entries, and the second needs
// the list left by the first. In the spot separation mode the job list is sent to the interpreter
// as separation names and order, and an object's colour found in it is sent as a Separation colour
// space. The colour last passed in stays in the table for a later query.
constexpr int32_t kSpotSeparationMode = 5;
constexpr const char* kProcessNames[] = {"Cyan", "Magenta", "Yellow", "Black"};

int32_t countOf(const DynArray* array) {
    return array ? arr_query(array, ARR_Q_COUNT) : 0;
}

// There is no bounds check: index must be below countOf(array), which also rules out a null array.
const ColourEntry* entryAt(const DynArray* array, int32_t index) {
    return static_cast<const ColourEntry*>(arr_getData(array)) + index;
}

// The spot name of an entry; empty without spot text.
std::string spotName(const ColourEntry* entry) {
    SpotEntry spot{};
    // The result code is ignored on purpose of the name alone: an entry that has a name but lacks
    // its numbers still compares and prints by that name.
    rip_parseSpotEntry(entry, &spot);
    return spot.name;
}

bool contains(const DynArray* list, int (*compare)(const void*, const void*),
              const ColourEntry* key) {
    return list && arr_find(list, compare, key) >= 0;
}

// Takes the pointer by reference and nulls it, so the collecting loops, which test the list on
// each turn, stop after a failed append.
void dropList(DynArray*& list) {
    if (list) arr_destroy(list);
    list = nullptr;
}

DynArray* newList() {
    return arr_create(8, int32_t(sizeof(ColourEntry)));
}

SpotTable* spots() {
    return rip_spotModule().spots;
}

bool spotMode() {
    const JobContext* job = rip_job();
    return job && job->separationMode == kSpotSeparationMode;
}

// The line with every job entry's name as a separation.
void sendNames(const char* head, const DynArray* list) {
    std::string line = head;
    for (int32_t i = 0; i < countOf(list); ++i)
        line += rip_psName(spotName(entryAt(list, i))) + " ";
    rip_psLine(line + "] >>setpagedevice");
}

}  // namespace

RipSpotModule& rip_spotModule() {
    static RipSpotModule m;
    return m;
}

// An existing table is kept with its contents, so a repeated call succeeds without resetting
// anything.
int32_t rip_newSpotTable() {
    RipSpotModule& m = rip_spotModule();
    if (!m.spots) m.spots = static_cast<SpotTable*>(pf_alloc(sizeof(SpotTable)));
    return m.spots ? 0 : SPOT_E_NO_MEMORY;
}

int32_t rip_freeSpotTable() {
    RipSpotModule& m = rip_spotModule();
    if (!m.spots) return 0;
    // The lists are reachable only through the table, so they must go before its memory does.
    rip_releaseSpotLists();
    pf_free(m.spots);
    m.spots = nullptr;
    return 0;
}

// Splits the text at commas, so "Deep Red,1,3,1," gives name "Deep-Red", overprint 1, ink 3 and
// flags 1. With fields missing, those already read stay set and the rest stay zero.
int32_t rip_parseSpotEntry(const ColourEntry* entry, SpotEntry* out) {
    *out = SpotEntry{};
    std::string_view text = entry ? text_view(entry->entryText) : std::string_view();
    std::string fields[4];
    int32_t found = 0;
    while (!text.empty() && found < 4) {
        const size_t comma = text.find(',');
        const std::string_view field = text.substr(0, comma);
        // Empty fields are not counted, so the closing comma adds nothing and "Gold,,3" yields 3
        // as the overprint value.
        if (!field.empty()) fields[found++] = std::string(field);
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    }
    if (found < 1) return SPOT_E_NO_NAME;
    std::replace(fields[0].begin(), fields[0].end(), ' ', '-');
    text_copy(out->name, sizeof out->name, fields[0]);
    int32_t* numbers[] = {&out->overprint, &out->ink, &out->flags};
    static constexpr int32_t kMissing[] = {SPOT_E_NO_OVERPRINT, SPOT_E_NO_INK, SPOT_E_NO_FLAGS};
    for (int32_t i = 0; i < 3; ++i) {
        // The name is the first field, so number i needs i + 2 fields: "Gold,1" has two, sets
        // overprint and then returns SPOT_E_NO_INK.
        if (found < i + 2) return kMissing[i];
        *numbers[i] = int32_t(num_strtol(fields[i + 1].c_str(), nullptr, 10));
    }
    return 0;
}

int32_t rip_formatSpotEntry(ColourEntry* entry, SpotEntry* spot) {
    // This changes the caller's spot as well, leaving its name in the form that parsing would
    // return.
    std::replace(spot->name, spot->name + std::strlen(spot->name), ' ', '-');
    const std::string text =
        std::string(spot->name) + num_format(",%d,%d,%d,", spot->overprint, spot->ink, spot->flags);
    text_copy(entry->entryText, std::min(sizeof entry->entryText, SPOT_TEXT_ROOM), text);
    return 0;
}

// Tells equality only and gives no order, so it cannot serve for sorting. Parsing turns blanks
// into "-", so "Deep Red" and "Deep-Red" match.
int rip_cmpSpotName(const void* entry, const void* key) {
    return spotName(static_cast<const ColourEntry*>(entry)) ==
                   spotName(static_cast<const ColourEntry*>(key))
               ? 0
               : -1;
}

int rip_cmpEntryName(const void* entry, const void* key) {
    return text_view(static_cast<const ColourEntry*>(entry)->name) ==
                   text_view(static_cast<const ColourEntry*>(key)->name)
               ? 0
               : -1;
}

// The tint is tested on the element and not on the key, so a key with tint 40 finds the entry of
// the same name with tint 100.
int rip_cmpSpotNameFullTint(const void* entry, const void* key) {
    return rip_cmpSpotName(entry, key) == 0 &&
                   static_cast<const ColourEntry*>(entry)->extra2 == SPOT_FULL_TINT
               ? 0
               : -1;
}

// The caller owns the list and must destroy it. It can be empty but not null when every object was
// passed over as fixed.
DynArray* rip_collectDocumentColours(Document* document) {
    DocObject* object = nullptr;
    if (pf_host(SVC_DOC_FIRST_OBJECT, intptr_t(document), intptr_t(&object)) < 0 || !object)
        return nullptr;
    DynArray* list = newList();
    for (; list && object;) {
        int16_t fixed = 0;
        pf_host(SVC_ATTR_CAN_2, intptr_t(object), intptr_t(&fixed));
        if (!fixed) {
            ColourEntry colour{};
            pf_host(SVC_ATTR_GET_COLOUR, intptr_t(object), intptr_t(&colour));
            if (!contains(list, rip_cmpEntryName, &colour) && arr_append(list, &colour) != 0)
                dropList(list);
        }
        if (pf_host(SVC_DOC_NEXT_OBJECT, intptr_t(document), intptr_t(&object)) < 0) break;
    }
    return list;
}

int32_t rip_collectDocumentSpots() {
    SpotTable* s = spots();
    if (!s) return SPOT_E_NO_MEMORY;
    // Dropped before the checks, so a failed call leaves no list from an earlier document for
    // rip_collectSpotColours to use.
    dropList(s->documentList);
    const int32_t count = countOf(s->entries);
    if (count == 0) return SPOT_E_NO_ENTRIES;
    const JobContext* job = rip_job();
    DynArray* colours = rip_collectDocumentColours(job ? job->document : nullptr);
    if (!colours) return SPOT_E_NO_DOCUMENT_COLOURS;
    DynArray* list = newList();
    for (int32_t i = 0; list && i < count; ++i) {
        const ColourEntry* e = entryAt(s->entries, i);
        // Several tints can share a name; once its full-tint entry is listed, the others are
        // passed over.
        if (contains(list, rip_cmpSpotName, e)) continue;
        const std::string_view own = text_view(e->name);
        const bool process = std::find(std::begin(kProcessNames), std::end(kProcessNames), own) !=
                             std::end(kProcessNames);
        if (!process && !contains(colours, rip_cmpSpotName, e)) continue;
        // The entry at hand may be a tint, so its full-tint counterpart is looked up and listed in
        // its place. A name without one is left out.
        const int32_t full = arr_find(s->entries, rip_cmpSpotNameFullTint, e);
        if (full >= 0 && arr_append(list, entryAt(s->entries, full)) != 0) dropList(list);
    }
    arr_destroy(colours);
    s->documentList = list;
    return list ? 0 : SPOT_E_NO_MEMORY;
}

// Run rip_collectDocumentSpots first. Of several selected entries with one name, the first in
// table order is taken, whatever its tint.
int32_t rip_collectSpotColours() {
    SpotTable* s = spots();
    if (!s) return SPOT_E_NO_MEMORY;
    dropList(s->jobList);
    if (!s->documentList) return SPOT_E_NO_ENTRIES;
    DynArray* list = newList();
    for (int32_t i = 0; list && i < countOf(s->entries); ++i) {
        const ColourEntry* e = entryAt(s->entries, i);
        SpotEntry spot{};
        rip_parseSpotEntry(e, &spot);
        // One separation per name, even when the table lists tints of it as entries of their own.
        if (!(spot.flags & SPOT_ENTRY_SELECTED) || !contains(s->documentList, rip_cmpSpotName, e) ||
            contains(list, rip_cmpSpotName, e))
            continue;
        if (arr_append(list, e) != 0) dropList(list);
    }
    s->jobList = list;
    return list ? 0 : SPOT_E_NO_MEMORY;
}

int32_t rip_releaseSpotLists() {
    SpotTable* s = spots();
    if (!s) return 0;
    if (s->table) pf_host(SVC_COL_TABLE_FREE, intptr_t(s->table), 0);
    s->table = nullptr;
    // The entries belong to the host table freed above, so the pointer is only cleared, not
    // destroyed.
    s->entries = nullptr;
    dropList(s->documentList);
    dropList(s->jobList);
    return 0;
}

// Both lines walk the same list, so the names and their printing order agree.
int32_t rip_emitSpotSeparations() {
    const SpotTable* s = spots();
    if (!s || !spotMode() || !s->jobList) return 0;
    sendNames("<</SeparationColorNames [", s->jobList);
    sendNames("<</SeparationOrder [", s->jobList);
    return 0;
}

// Returns 1 only when the colour was sent as a separation; 0 means nothing was sent.
int32_t rip_setSpotColour(intptr_t data) {
    SpotTable* s = spots();
    const auto* record = reinterpret_cast<const BusPsColourRecord*>(data);
    if (!s || !record || !record->colour) return 0;
    // Stored ahead of the mode and list checks, because rip_isSpotColour answers from it even when
    // nothing is sent here.
    s->current = *record->colour;
    const ColourEntry& c = s->current;
    if (!spotMode() || !s->jobList || c.extra1 != SPOT_COLOUR_KIND) return 0;
    const int32_t at = arr_find(s->jobList, rip_cmpSpotName, &c);
    if (at < 0) return 0;
    rip_psLine("[/Separation " + rip_psName(spotName(&c)) +
               num_format(" /DeviceCMYK {%.3f %.3f %.3f %.3f}]setcolorspace", c.cyan / 100.0,
                          c.magenta / 100.0, c.yellow / 100.0, c.black / 100.0));
    // The percentages become fractions: a tint of 40 is sent as 0.400.
    rip_psLine(num_format("%.3f setcolor", c.extra2 / 100.0));
    SpotEntry listed{};
    // Overprint comes from the job list's entry, not from the spot text the object's colour
    // carries.
    rip_parseSpotEntry(entryAt(s->jobList, at), &listed);
    rip_psLine(listed.overprint ? "true setoverprint" : "false setoverprint");
    return 1;
}

// Judges the colour left by the last rip_setSpotColour, so that call must come first for the
// object in question.
int32_t rip_isSpotColour(intptr_t) {
    const SpotTable* s = spots();
    return s && spotMode() && contains(s->jobList, rip_cmpSpotName, &s->current) ? 1 : 0;
}

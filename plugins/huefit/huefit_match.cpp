/*
 * Gathers the distinct colours of a document's objects, finds the nearest table colours for one of
 * them and recolours the objects by the assignments made. The array of colour records ties these
 * together: collecting creates it, a search or the caller puts candidates and assignments into it,
 * and applying looks each object's colour up in it again. Objects are not stored in the records;
 * they are matched by inks and name each time. The caller owns the records and must free their
 * candidates before destroying the array.
 */
#include "plugins/huefit/huefit_match.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "core/array.h"
#include "plugins/framework/pf_services.h"
#include "plugins/framework/plugin_framework.h"
#include "shell/plugin_abi.h"

namespace {

template <typename T>
intptr_t arg(T* p) {
    return reinterpret_cast<intptr_t>(p);
}

DocObject* firstObject(Document* doc) {
    DocObject* obj = nullptr;
    // A negative answer is a failure and is treated like a document without objects.
    if (pf_host(SVC_DOC_FIRST_OBJECT, arg(doc), arg(&obj)) < 0) return nullptr;
    return obj;
}

DocObject* nextObject(Document* doc, DocObject* obj) {
    // The local obj is both input and output: the host reads the present object from it and writes
    // the next one back. A failure ends the caller's loop.
    if (pf_host(SVC_DOC_NEXT_OBJECT, arg(doc), arg(&obj)) < 0) return nullptr;
    return obj;
}

bool isSelected(DocObject* obj) {
    // Counts as not selected if the host writes nothing.
    int16_t selected = 0;
    pf_host(SVC_ATTR_IS_SELECTED, arg(obj), arg(&selected));
    return selected != 0;
}

int32_t count(const DynArray* array) {
    return array ? arr_query(array, ARR_Q_COUNT) : 0;
}

// The record with an assignment whose colour the entry is; null when none.
const DocColourRecord* assignedRecord(DynArray* records, const ColourEntry* colour) {
    // The collected colours are distinct, so at most one record matches and the first hit is
    // enough. A matching record without an assignment gives null too.
    for (int32_t i = 0; i < count(records); ++i) {
        const auto* r = static_cast<const DocColourRecord*>(arr_getData(records)) + i;
        if ((r->flags & HF_F_ASSIGNED) && hf_compareColour(r, colour) == 0) return r;
    }
    return nullptr;
}

}  // namespace

void hf_cmykToRgb(const ColourEntry* e, int* r, int* g, int* b) {
    // Cyan 20 with black 10 leaves 70, and 70 x 2.55 is about 178.5, cut to 178. Cyan 80 with
    // black 30 would give -10, which max raises to 0.
    auto channel = [&](int32_t ink) { return int(std::max(0, 100 - ink - e->black) * 2.55); };
    *r = channel(e->cyan);
    *g = channel(e->magenta);
    *b = channel(e->yellow);
}

int hf_compareColour(const DocColourRecord* record, const ColourEntry* entry) {
    const ColourEntry& c = record->colour;
    // The whole name field is compared, including the bytes behind the terminator. Equal inks
    // under different names are two colours.
    const bool same = c.cyan == entry->cyan && c.magenta == entry->magenta &&
                      c.yellow == entry->yellow && c.black == entry->black &&
                      std::memcmp(c.name, entry->name, sizeof c.name) == 0;
    return same ? 0 : -1;
}

int hf_compareDistance(const void* a, const void* b) {
    // Compared instead of subtracted, because a difference of unsigned values cannot be negative.
    const uint32_t x = static_cast<const MatchCandidate*>(a)->distance;
    const uint32_t y = static_cast<const MatchCandidate*>(b)->distance;
    return x < y ? -1 : x > y ? 1 : 0;
}

DynArray* hf_collectDocColours(Document* doc) {
    DocObject* obj = firstObject(doc);
    if (!obj) return nullptr;
    DynArray* records = arr_create(10, int32_t(sizeof(DocColourRecord)));
    if (!records) return nullptr;
    for (; obj; obj = nextObject(doc, obj)) {
        int16_t refuses = 0;
        pf_host(SVC_ATTR_CAN_2, arg(obj), arg(&refuses));
        // Left out here, such an object adds no colour to the list.
        if (refuses) continue;
        // Zeroed, so a new record starts with no flags, no candidates and no assignment.
        DocColourRecord r{};
        pf_host(SVC_ATTR_GET_COLOUR, arg(obj), arg(&r.colour));
        pf_host(SVC_COL_ENTRY_TO_RGB, arg(&r.colour), arg(&r.value));
        if (isSelected(obj)) r.flags |= HF_F_SELECTED;
        bool listed = false;
        for (int32_t i = 0; i < count(records) && !listed; ++i)
            listed = hf_compareColour(static_cast<DocColourRecord*>(arr_getData(records)) + i,
                                      &r.colour) == 0;
        // A listed colour keeps the selection mark of the first object found with it.
        if (!listed) arr_append(records, &r);
    }
    return records;
}

// Keeps the best candidates so far while walking the table once. The caller owns the returned
// array and must have destroyed the record's earlier candidates.
DynArray* hf_findNearest(const DynArray* tableEntries, DocColourRecord* record) {
    DynArray* found = arr_create(HF_CANDIDATES, int32_t(sizeof(MatchCandidate)));
    if (!found) return nullptr;
    arr_setCompare(found, hf_compareDistance);
    int r0, g0, b0;
    hf_cmykToRgb(&record->colour, &r0, &g0, &b0);
    // Has a meaning only once the array is full; until then every entry is taken without looking
    // at it.
    uint32_t farthest = 0;
    const int32_t n = count(tableEntries);
    for (int32_t j = 0; j < n; ++j) {
        ColourEntry e{};
        arr_get(tableEntries, j, &e);
        int r, g, b;
        hf_cmykToRgb(&e, &r, &g, &b);
        // Differences of 10, 0 and 4 give 116, and a quarter of that is 29. The fraction is cut,
        // so very close colours can share a distance.
        const double squares =
            double((r - r0) * (r - r0) + (g - g0) * (g - g0) + (b - b0) * (b - b0));
        const MatchCandidate c{j, uint32_t(squares * 0.25)};
        const int32_t held = count(found);
        if (held < HF_CANDIDATES) {
            arr_append(found, &c);
        } else if (c.distance < farthest) {
            arr_set(found, held - 1, &c);  // in place of the farthest
        } else {
            continue;
        }
        // Sorted again after each change once full, which keeps the farthest candidate in the last
        // place, where the next replacement goes.
        if (count(found) == HF_CANDIDATES) {
            arr_sort(found);
            MatchCandidate last{};
            arr_get(found, HF_CANDIDATES - 1, &last);
            farthest = last.distance;
        }
    }
    // Needed for tables with fewer entries than HF_CANDIDATES, which never reach the sort in the
    // loop.
    arr_sort(found);
    MatchCandidate nearest{};
    // Fails for an empty table; the record then keeps whatever assignment it had.
    if (arr_get(found, 0, &nearest) == 0) {
        record->flags |= HF_F_ASSIGNED;
        record->assigned = nearest.index + 1;
        arr_get(tableEntries, nearest.index, &record->assignedColour);
    }
    return found;
}

void hf_freeMatches(DynArray* records) {
    for (int32_t i = 0; i < count(records); ++i) {
        auto* r = static_cast<DocColourRecord*>(arr_getData(records)) + i;
        if (r->candidates) arr_destroy(r->candidates);
        // Cleared so that the records stay usable after a new table is loaded and a second call
        // does no harm.
        r->candidates = nullptr;
    }
}

// Walks the objects three times with the same test: to count them, to write their old state into
// the undo step, and to note their new colours. The changes follow only after that.
int hf_applyColours(Document* doc, DynArray* records, int16_t selectedOnly, const char* stepName) {
    if (!firstObject(doc)) return -1;
    // The objects that count: selected when asked, and of a colour with an assignment.
    auto counts = [&](DocObject* obj, ColourEntry* colour) -> const DocColourRecord* {
        if (selectedOnly && !isSelected(obj)) return nullptr;
        pf_host(SVC_ATTR_GET_COLOUR, arg(obj), arg(colour));
        return assignedRecord(records, colour);
    };
    // Counted beforehand, because the number is part of the record that begins the undo step.
    int32_t n = 0;
    ColourEntry colour{};
    for (DocObject* obj = firstObject(doc); obj; obj = nextObject(doc, obj))
        if (counts(obj, &colour)) ++n;
    SvcObjectRecord step{{1, int32_t(sizeof(SvcObjectRecord))}, doc, nullptr,
                         reinterpret_cast<intptr_t>(stepName),  9,   n};
    pf_host(SVC_UNDO_BEGIN_STEP, arg(&step));
    for (DocObject* obj = firstObject(doc); obj; obj = nextObject(doc, obj)) {
        if (!counts(obj, &colour)) continue;
        step.object = obj;
        // Written before any colour changes, so the step holds the state to go back to; the loop
        // over the changes writes each object again with its new colour.
        pf_host(SVC_UNDO_WRITE_OBJECT, arg(&step));
    }
    step.object = nullptr;
    pf_host(SVC_UNDO_TELL, arg(&step));
    // Each object is tested on its colour before the change, so an assignment never chains.
    std::vector<std::pair<DocObject*, ColourEntry>> changes;
    // With A assigned to B and B to C, an object of colour A ends as B: its new colour is not
    // looked up again.
    for (DocObject* obj = firstObject(doc); obj; obj = nextObject(doc, obj))
        if (const DocColourRecord* r = counts(obj, &colour))
            changes.emplace_back(obj, r->assignedColour);
    for (auto& [obj, assigned] : changes) {
        pf_host(SVC_ATTR_SET_COLOUR, arg(obj), arg(&assigned));
        SvcObjectRecord redraw{{1, int32_t(sizeof(SvcObjectRecord))}, doc, obj, 0, 0, 0};
        pf_host(SVC_OBJ_INVALIDATE, arg(&redraw));
        step.object = obj;
        pf_host(SVC_UNDO_WRITE_OBJECT, arg(&step));
    }
    SvcDocRecord modified{{1, int32_t(sizeof(SvcDocRecord))}, doc, nullptr, 1};
    pf_host(SVC_DOC_SET_MODIFIED, arg(&modified));
    return 0;
}

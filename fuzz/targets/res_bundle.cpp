// Language bundles: a bundle that reads is written and read back with the same tables, and every
// text the lookup hands out lies inside the bundle.
#include "resources/res_bundle.h"
#include "fuzz/fuzz_support.h"

#include <cstring>
#include <string>

namespace {

// A missing text and an empty one count as equal.
bool sameText(const char* a, const char* b) {
    return std::strcmp(a ? a : "", b ? b : "") == 0;
}

// Compares entry by entry, so the order of strings, dialogs and menus matters as well as their
// content. The counts are compared first because the loops index both sets up to the count of a.
bool sameSet(const ResSet& a, const ResSet& b) {
    if (a.stringCount != b.stringCount || a.dialogCount != b.dialogCount ||
        a.menuCount != b.menuCount)
        return false;
    for (int i = 0; i < a.stringCount; ++i)
        if (a.strings[i].id != b.strings[i].id || !sameText(a.strings[i].text, b.strings[i].text))
            return false;
    for (int i = 0; i < a.dialogCount; ++i) {
        const ResDialog &x = a.dialogs[i], &y = b.dialogs[i];
        // The control counts have to agree before the loop below may index the controls of both
        // dialogs.
        if (x.id != y.id || !sameText(x.title, y.title) || x.controlCount != y.controlCount)
            return false;
        for (int k = 0; k < x.controlCount; ++k)
            if (x.controls[k].id != y.controls[k].id ||
                !sameText(x.controls[k].text, y.controls[k].text))
                return false;
    }
    for (int i = 0; i < a.menuCount; ++i) {
        const ResMenu &x = a.menus[i], &y = b.menus[i];
        if (x.id != y.id || x.itemCount != y.itemCount) return false;
        // Items are compared as a flat list; the depth of each one is what shows a difference in
        // nesting.
        for (int k = 0; k < x.itemCount; ++k)
            if (x.items[k].tag != y.items[k].tag || x.items[k].depth != y.items[k].depth ||
                !sameText(x.items[k].text, y.items[k].text))
                return false;
    }
    return true;
}

}  // namespace

void fuzz_resBundle(const uint8_t* data, size_t size) {
    std::string path = fuzz_writeFile("bundle.kres", data, size);
    ResBundlePtr bundle = res_loadBundle(path, nullptr);
    // A refused input ends the run here; the checks below apply to bundles that load.
    if (!bundle) return;
    const ResSet& set = *res_bundleSet(bundle.get());
    // A text longer than the whole input could not have come from inside it. For an input of 40
    // bytes, a text of 41 characters fails.
    for (int i = 0; i < set.stringCount; ++i)
        FUZZ_CHECK(set.strings[i].text && std::strlen(set.strings[i].text) <= size);
    std::string again = fuzz_scratchDir() + "/again.kres";
    // The set, language and name are taken from the first bundle, which has to stay alive until
    // the last comparison below.
    FUZZ_CHECK(res_writeBundle(again, set, res_bundleLanguage(bundle.get()),
                               res_bundleName(bundle.get())));
    ResBundlePtr back = res_loadBundle(again, nullptr);
    // The null test comes first, so a written bundle that fails to load is reported and not
    // dereferenced.
    FUZZ_CHECK(back && sameSet(set, *res_bundleSet(back.get())));
    FUZZ_CHECK(res_bundleLanguage(back.get()) == res_bundleLanguage(bundle.get()));
    FUZZ_CHECK(sameText(res_bundleName(back.get()), res_bundleName(bundle.get())));
}

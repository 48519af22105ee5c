/*
 * Reads and writes a binary bundle of strings, dialogs and menus. The loader checks the header,
 * reads the tables in exactly the order the writer put them and rejects the whole file on a broken
 * count, tree or id order. Texts are stored in the bundle and the tables point to them; link then
 * connects the nested arrays once the tables have stopped growing. A change to the layout must be
 * made on both sides, with a new version number.
 */
#include "resources/res_bundle.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <initializer_list>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/bytes.h"

// Owns everything that its tables point to, so pointers taken from the set end with the bundle. A
// short string may keep its characters inside the object, so moving the strings would break the
// pointers.
struct ResBundle {
    int32_t language = 0;
    char name[RES_BUNDLE_NAME_SIZE] = {};
    std::deque<std::string> texts;  // every text of the tables; a deque keeps them in place
    ResTables tables;
};

namespace {

constexpr char kMagic[4] = {'K', 'R', 'E', 'S'};
constexpr uint16_t kVersion = 1;
// More entries than any table could hold in a file of the largest size: a count is checked
// before anything is reserved for it.
constexpr uint32_t kMaxCount = RES_BUNDLE_MAX_SIZE / 4;

const char* readText(bytes::Reader& r, ResBundle& b) {
    uint16_t n = r.u16le();
    // The length is checked before the string is allocated. A failed read returns an empty
    // literal, and the caller notices through the reader's state.
    if (!r.ok() || n > r.remaining()) {
        r.skip(r.remaining() + 1);  // fails the reader
        return "";
    }
    std::string text(n, '\0');
    r.read(text.data(), n);
    b.texts.push_back(std::move(text));
    return b.texts.back().c_str();
}

void writeText(bytes::Writer& w, const char* text) {
    size_t n = text ? std::strlen(text) : 0;
    // The length field has 16 bits, so a longer text is cut to 65535 bytes. A null text is written
    // with length 0 and comes back as an empty string.
    if (n > 0xFFFF) n = 0xFFFF;
    w.u16le(uint16_t(n));
    w.bytes(text, n);
}

// Geometry in dialog units.
void readBox(bytes::Reader& r, short& x, short& y, short& width, short& height) {
    // The list order is the file order and has to match writeBox.
    for (short* v : {&x, &y, &width, &height})
        *v = r.i16le();
}

void writeBox(bytes::Writer& w, short x, short y, short width, short height) {
    for (short v : {x, y, width, height})
        w.i16le(v);
}

uint32_t readCount(bytes::Reader& r) {
    uint32_t n = r.u32le();
    // An entry takes at least one byte, so a count of 1000 with 200 bytes left must be wrong. The
    // reader is made to fail, and the 0 returned keeps the caller's loop from running.
    if (n > kMaxCount || n > r.remaining()) {
        r.skip(r.remaining() + 1);
        return 0;
    }
    return n;
}

// Ids strictly rising, as the lookup's binary search needs them.
template <class T>
bool sorted(const std::vector<T>& table) {
    // Equal ids fail as well: 3, 5, 5 is rejected because 5 >= 5. An empty table passes.
    for (size_t i = 1; i < table.size(); ++i)
        if (table[i - 1].id >= table[i].id) return false;
    return true;
}

// May return false with the tables partly filled, so the caller has to discard the bundle then.
bool readTables(bytes::Reader& r, ResBundle& b, uint32_t strings, uint32_t dialogs,
                uint32_t menus) {
    for (uint32_t i = 0; i < strings && r.ok(); ++i) {
        int32_t id = r.i32le();
        b.tables.strings.push_back({id, readText(r, b)});
    }
    for (uint32_t i = 0; i < dialogs && r.ok(); ++i) {
        ResDialog d{};
        d.id = r.i32le();
        d.title = readText(r, b);
        readBox(r, d.x, d.y, d.width, d.height);
        uint32_t n = readCount(r);
        std::vector<ResControl> controls;
        for (uint32_t k = 0; k < n && r.ok(); ++k) {
            ResControl c{};
            c.kind = r.i32le();
            c.id = r.i32le();
            c.text = readText(r, b);
            readBox(r, c.x, c.y, c.width, c.height);
            c.flags = r.i32le();
            c.limit = r.i32le();
            controls.push_back(c);
        }
        // Kept at the same position as its dialog, which is how link finds the controls again. The
        // dialog has no pointer to them until then.
        b.tables.controls.push_back(std::move(controls));
        b.tables.dialogs.push_back(d);
    }
    for (uint32_t i = 0; i < menus && r.ok(); ++i) {
        ResMenu m{};
        m.id = r.i32le();
        uint32_t n = readCount(r);
        std::vector<ResMenuItem> items;
        // Starting at -1 allows only depth 0 for the first item. Depths 0, 1, 2, 0 pass, while 0,
        // 2 fails because 2 > 0 + 1.
        int previousDepth = -1;
        for (uint32_t k = 0; k < n && r.ok(); ++k) {
            ResMenuItem it{};
            it.depth = r.i32le();
            it.tag = r.i32le();
            it.text = readText(r, b);
            it.mkey = r.i16le();
            it.mkeyMods = r.u16le();
            it.flags = r.u32le();
            // A tree: each item at most one level below the one before, the first on the bar;
            // tags 0 and -1 end arrays and mark separators in the trees made from it.
            bool separator = it.flags & RES_MENU_SEPARATOR;
            if (it.depth < 0 || it.depth > previousDepth + 1 || it.tag == 0 ||
                (it.tag == -1) != separator)
                return false;
            previousDepth = it.depth;
            // Only a popup can have items below it, so going deeper needs that flag on the item
            // before.
            if (k > 0 && it.depth > items.back().depth && !(items.back().flags & RES_MENU_POPUP))
                return false;
            items.push_back(it);
        }
        b.tables.items.push_back(std::move(items));
        b.tables.menus.push_back(m);
    }
    // Bytes left over after the last menu make the file invalid too, as does any read that failed
    // on the way.
    return r.ok() && r.remaining() == 0 && sorted(b.tables.strings) && sorted(b.tables.dialogs) &&
           sorted(b.tables.menus);
}

}  // namespace

// Stores raw pointers into the vectors, so it must run again after any change to them. The
// pictures are not touched here.
void ResTables::link() {
    for (size_t i = 0; i < dialogs.size(); ++i) {
        dialogs[i].controls = controls[i].data();
        dialogs[i].controlCount = int(controls[i].size());
    }
    for (size_t i = 0; i < menus.size(); ++i) {
        menus[i].items = items[i].data();
        menus[i].itemCount = int(items[i].size());
    }
    set.strings = strings.data();
    set.stringCount = int(strings.size());
    set.dialogs = dialogs.data();
    set.dialogCount = int(dialogs.size());
    set.menus = menus.data();
    set.menuCount = int(menus.size());
}

// Defined here because delete needs the complete type, which only this file has.
void ResBundleDeleter::operator()(ResBundle* bundle) const {
    delete bundle;
}

ResBundlePtr res_loadBundle(const std::string& path, const ResSet* pictures) {
    std::vector<uint8_t> data;
    if (!bytes::readFile(path, data) || data.size() > size_t(RES_BUNDLE_MAX_SIZE)) return nullptr;
    bytes::Reader r(data);
    char magic[4];
    r.read(magic, sizeof magic);
    if (!r.ok() || std::memcmp(magic, kMagic, sizeof magic) != 0 || r.u16le() != kVersion)
        return nullptr;
    ResBundlePtr b(new ResBundle);
    b->language = r.i32le();
    std::string name = r.text(RES_BUNDLE_NAME_SIZE);
    // The array starts zeroed and its last byte is never written, so the name always ends with a
    // zero.
    std::memcpy(b->name, name.data(), std::min(name.size(), sizeof b->name - 1));
    uint32_t strings = readCount(r);
    uint32_t dialogs = readCount(r);
    uint32_t menus = readCount(r);
    if (!r.ok() || !readTables(r, *b, strings, dialogs, menus)) return nullptr;

    // Not earlier, since each push_back during reading could move the arrays.
    b->tables.link();
    if (pictures) {
        // Pictures are not part of the file. The array is borrowed, so it must outlive the bundle.
        b->tables.set.pictures = pictures->pictures;
        b->tables.set.pictureCount = pictures->pictureCount;
    }
    return b;
}

int32_t res_bundleLanguage(const ResBundle* bundle) {
    return bundle ? bundle->language : 0;
}

const char* res_bundleName(const ResBundle* bundle) {
    return bundle ? bundle->name : "";
}

// The set lives inside the bundle and must not be used after its deletion.
const ResSet* res_bundleSet(const ResBundle* bundle) {
    return bundle ? &bundle->tables.set : nullptr;
}

// Does not check ids or menu trees. The tables must already have rising ids and valid depths and
// tags, or res_loadBundle will refuse the file.
bool res_writeBundle(const std::string& path, const ResSet& set, int32_t language,
                     const char* name) {
    bytes::Writer w;
    w.bytes(kMagic, sizeof kMagic);
    w.u16le(kVersion);
    w.i32le(language);
    w.text(name ? name : "", RES_BUNDLE_NAME_SIZE);
    w.u32le(uint32_t(set.stringCount));
    w.u32le(uint32_t(set.dialogCount));
    w.u32le(uint32_t(set.menuCount));
    for (int i = 0; i < set.stringCount; ++i) {
        w.i32le(set.strings[i].id);
        writeText(w, set.strings[i].text);
    }
    for (int i = 0; i < set.dialogCount; ++i) {
        const ResDialog& d = set.dialogs[i];
        w.i32le(d.id);
        writeText(w, d.title);
        writeBox(w, d.x, d.y, d.width, d.height);
        w.u32le(uint32_t(d.controlCount));
        for (int k = 0; k < d.controlCount; ++k) {
            const ResControl& c = d.controls[k];
            w.i32le(c.kind);
            w.i32le(c.id);
            writeText(w, c.text);
            writeBox(w, c.x, c.y, c.width, c.height);
            w.i32le(int32_t(c.flags));
            w.i32le(c.limit);
        }
    }
    for (int i = 0; i < set.menuCount; ++i) {
        const ResMenu& m = set.menus[i];
        w.i32le(m.id);
        w.u32le(uint32_t(m.itemCount));
        for (int k = 0; k < m.itemCount; ++k) {
            const ResMenuItem& it = m.items[k];
            w.i32le(it.depth);
            w.i32le(int32_t(it.tag));
            writeText(w, it.text);
            w.i16le(it.mkey);
            w.u16le(it.mkeyMods);
            w.u32le(it.flags);
        }
    }
    AtomicFile file;
    // Each step runs only if the one before succeeded, so a file that was not fully written is
    // never committed.
    return file.openUnique(path) && fd_writeAll(file.fd(), w.data().data(), w.size()) &&
           file.commit();
}

// Resource compiler: turns the text resource files of one language (strings, dialogs, menus,
// pictures) into a C++ source holding the tables of one ResSet.
//
//   kal_rescomp <set name> <output.cpp> <input files...>
//   kal_rescomp --bundle <language set> <name> <output.kres> <input files...>
//                                                      a language bundle (resources/res_bundle.h)
//
// Input (UTF-8; texts are stored as Windows-1252):
//   # comment
//   2106 "Abbrechen"                                  a string
//   dialog 142 "Frage" <x> <y> <w> <h>                 a dialog, geometry in dialog units
//     button 1 "Ja" <x> <y> <w> <h> [default] [disabled] [invisible] [owner-drawn]
//     edit 4 "" <x> <y> <w> <h> [limit=N] [readonly]
//   end
//   menu 9001                                          a menu tree
//     popup 256 "&Datei" [disabled]
//       item 257 "&Neu...\tStrg+N" [key=Ctrl+N] [disabled] [checkable] [checked]
//       separator
//     end
//   end
//   picture 129 "move.png" [hot=<x>,<y>]              a picture, a cursor with its hot spot; the
//                                                      PNG file is named from the text's folder
// An accelerator is a character or F1..F24, Del, Ins, after any of Shift+, Ctrl+ and Alt+.
// Control kinds: text frame group button default-button check radio edit listbox listbutton
// listedit hscroll vscroll progress icon.

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/codepage.h"
#include "platform/xvt/xvt.h"  // the toolkit's control kinds and flags; no code of it
#include "resources/res_bundle.h"
#include "resources/res_set.h"

namespace {

struct Control {
    int kind = 0;
    int id = 0;
    std::string text;
    int x = 0, y = 0, w = 0, h = 0;
    long flags = 0;
    int limit = 0;
};

struct Dialog {
    int id = 0;
    std::string title;
    int x = 0, y = 0, w = 0, h = 0;
    std::vector<Control> controls;
};

struct MenuItem {
    int depth = 0;
    long tag = 0;
    std::string text;
    int mkey = 0;
    unsigned mods = 0;
    unsigned flags = 0;
};

struct Menu {
    int id = 0;
    std::vector<MenuItem> items;
};

struct Picture {
    int id = 0;
    std::string bytes;  // the PNG file
    int width = 0, height = 0, hotX = 0, hotY = 0;
};

struct Token {
    bool quoted = false;
    std::string text;
};

struct Failure {
    std::string message;
};

[[noreturn]] void fail(const std::string& where, const std::string& what) {
    throw Failure{where + ": " + what};
}

std::vector<Token> tokenize(const std::string& line, const std::string& where) {
    std::vector<Token> out;
    size_t i = 0;
    while (i < line.size()) {
        unsigned char c = static_cast<unsigned char>(line[i]);
        if (std::isspace(c)) {
            ++i;
            continue;
        }
        if (c == '#') break;
        Token t;
        if (c == '"') {
            t.quoted = true;
            ++i;
            bool closed = false;
            while (i < line.size()) {
                char d = line[i++];
                if (d == '"') {
                    closed = true;
                    break;
                }
                if (d == '\\') {
                    if (i >= line.size()) fail(where, "escape at the end of the line");
                    char e = line[i++];
                    switch (e) {
                        case 'n':
                            t.text += '\n';
                            break;
                        case 't':
                            t.text += '\t';
                            break;
                        case '\\':
                            t.text += '\\';
                            break;
                        case '"':
                            t.text += '"';
                            break;
                        default:
                            fail(where, std::string("unknown escape \\") + e);
                    }
                } else {
                    t.text += d;
                }
            }
            if (!closed) fail(where, "text without closing quote");
        } else {
            while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i])))
                t.text += line[i++];
        }
        out.push_back(std::move(t));
    }
    return out;
}

// A number that fits the table field it goes into (an int unless narrower bounds are given).
long number(const Token& t, const std::string& where, long lo = INT_MIN, long hi = INT_MAX) {
    if (t.quoted || t.text.empty()) fail(where, "number expected");
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(t.text.c_str(), &end, 0);
    if (*end) fail(where, "number expected, got '" + t.text + "'");
    if (errno == ERANGE || v < lo || v > hi)
        fail(where, "number " + t.text + " out of range " + std::to_string(lo) + ".." +
                        std::to_string(hi));
    return v;
}

// Geometry in dialog units: the tables hold it in 16 bits.
int unit(const Token& t, const std::string& where) {
    return int(number(t, where, SHRT_MIN, SHRT_MAX));
}

std::string text(const Token& t, const std::string& where) {
    if (!t.quoted) fail(where, "quoted text expected, got '" + t.text + "'");
    // Check that every character has a Windows-1252 byte; the tables hold the bytes.
    std::string ansi = cp_utf8ToAnsi(t.text);
    if (cp_ansiToUtf8(ansi) != t.text) fail(where, "text has characters outside Windows-1252");
    return ansi;
}

int controlKind(const std::string& word) {
    static const std::map<std::string, int> kinds = {
        {"text", WC_TEXT},         {"frame", WC_FRAME},     {"group", WC_GROUPBOX},
        {"button", WC_PUSHBUTTON}, {"check", WC_CHECKBOX},  {"radio", WC_RADIOBUTTON},
        {"edit", WC_EDIT},         {"listbox", WC_LBOX},    {"listbutton", WC_LISTBUTTON},
        {"listedit", WC_LISTEDIT}, {"hscroll", WC_HSCROLL}, {"vscroll", WC_VSCROLL},
        {"progress", WC_PROGRESS}, {"icon", WC_ICON},
    };
    auto it = kinds.find(word);
    return it == kinds.end() ? 0 : it->second;
}

// The size from a PNG file's header chunk; fails on anything that is not a PNG file.
void pngSize(const std::string& png, const std::string& where, int& width, int& height) {
    static const char kSignature[] = "\x89PNG\r\n\x1A\n";
    if (png.size() < 24 || png.compare(0, 8, kSignature, 8) != 0 || png.compare(12, 4, "IHDR") != 0)
        fail(where, "not a PNG file");
    auto be32 = [&](size_t at) {
        return uint32_t(uint8_t(png[at])) << 24 | uint32_t(uint8_t(png[at + 1])) << 16 |
               uint32_t(uint8_t(png[at + 2])) << 8 | uint32_t(uint8_t(png[at + 3]));
    };
    uint32_t w = be32(16), h = be32(20);
    if (w == 0 || h == 0 || w > SHRT_MAX || h > SHRT_MAX) fail(where, "picture size out of range");
    width = int(w);
    height = int(h);
}

struct Compiler {
    std::map<int, std::string> strings;
    std::map<int, Dialog> dialogs;
    std::map<int, Menu> menus;
    std::map<int, Picture> pictures;
    std::string folder;  // of the text being read, with its separator

    void parseFile(const std::string& path) {
        std::ifstream in(path);
        if (!in) throw Failure{path + ": cannot be read"};
        size_t slash = path.find_last_of('/');
        folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
        std::vector<std::pair<std::string, std::vector<Token>>> lines;
        std::string line;
        int n = 0;
        while (std::getline(in, line)) {
            ++n;
            if (!line.empty() && line.back() == '\r') line.pop_back();
            std::string where = path + ":" + std::to_string(n);
            auto tokens = tokenize(line, where);
            if (!tokens.empty()) lines.emplace_back(where, std::move(tokens));
        }
        for (size_t i = 0; i < lines.size();)
            i = parseEntry(lines, i);
    }

    using Lines = std::vector<std::pair<std::string, std::vector<Token>>>;

    size_t parseEntry(const Lines& lines, size_t i) {
        const auto& [where, t] = lines[i];
        if (!t[0].quoted && !t[0].text.empty() &&
            (std::isdigit(static_cast<unsigned char>(t[0].text[0])) || t[0].text[0] == '-')) {
            if (t.size() != 2) fail(where, "a string is an id and one text");
            int id = int(number(t[0], where));
            if (!strings.emplace(id, text(t[1], where)).second)
                fail(where, "string " + std::to_string(id) + " defined twice");
            return i + 1;
        }
        if (t[0].text == "dialog") return parseDialog(lines, i);
        if (t[0].text == "menu") return parseMenu(lines, i);
        if (t[0].text == "picture") return parsePicture(lines, i);
        fail(where, "unknown entry '" + t[0].text + "'");
    }

    size_t parsePicture(const Lines& lines, size_t i) {
        const auto& [where, t] = lines[i];
        if (t.size() < 3 || t.size() > 4 || !t[2].quoted)
            fail(where, "picture <id> \"file.png\" [hot=<x>,<y>]");
        Picture p;
        p.id = int(number(t[1], where, 0, INT_MAX));  // names a table in the output
        std::string file = folder + t[2].text;
        std::ifstream in(file, std::ios::binary);
        if (!in) fail(where, file + " cannot be read");
        p.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        pngSize(p.bytes, where, p.width, p.height);
        if (t.size() == 4) {
            const std::string& o = t[3].text;
            size_t comma = o.find(',');
            if (o.rfind("hot=", 0) != 0 || comma == std::string::npos)
                fail(where, "unknown option '" + o + "'");
            p.hotX = int(number({false, o.substr(4, comma - 4)}, where, 0, p.width - 1));
            p.hotY = int(number({false, o.substr(comma + 1)}, where, 0, p.height - 1));
        }
        if (!pictures.emplace(p.id, std::move(p)).second)
            fail(where, "picture " + t[1].text + " defined twice");
        return i + 1;
    }

    size_t parseDialog(const Lines& lines, size_t i) {
        const auto& [where, t] = lines[i];
        if (t.size() != 7) fail(where, "dialog <id> \"title\" <x> <y> <w> <h>");
        Dialog d;
        d.id = int(number(t[1], where, 0, INT_MAX));  // names a table in the output
        d.title = text(t[2], where);
        d.x = unit(t[3], where);
        d.y = unit(t[4], where);
        d.w = unit(t[5], where);
        d.h = unit(t[6], where);
        for (++i; i < lines.size(); ++i) {
            const auto& [cw, c] = lines[i];
            if (c[0].text == "end" && !c[0].quoted) {
                if (!dialogs.emplace(d.id, std::move(d)).second)
                    fail(where, "dialog defined twice");
                return i + 1;
            }
            if (c.size() < 7) fail(cw, "<kind> <id> \"text\" <x> <y> <w> <h> [options]");
            Control ctl;
            std::string kind = c[0].text;
            if (kind == "default-button") {
                kind = "button";
                ctl.flags |= CTL_FLAG_DEFAULT;
            }
            ctl.kind = controlKind(kind);
            if (!ctl.kind || c[0].quoted) fail(cw, "unknown control kind '" + c[0].text + "'");
            ctl.id = int(number(c[1], cw));
            ctl.text = text(c[2], cw);
            ctl.x = unit(c[3], cw);
            ctl.y = unit(c[4], cw);
            ctl.w = unit(c[5], cw);
            ctl.h = unit(c[6], cw);
            for (size_t k = 7; k < c.size(); ++k) {
                const std::string& o = c[k].text;
                if (o == "default")
                    ctl.flags |= CTL_FLAG_DEFAULT;
                else if (o == "disabled")
                    ctl.flags |= CTL_FLAG_DISABLED;
                else if (o == "invisible")
                    ctl.flags |= CTL_FLAG_INVISIBLE;
                else if (o == "readonly")
                    ctl.flags |= CTL_FLAG_READONLY;
                else if (o == "password")
                    ctl.flags |= CTL_FLAG_PASSWORD;
                else if (o == "multiple")
                    ctl.flags |= CTL_FLAG_MULTIPLE;
                else if (o == "owner-drawn")
                    ctl.flags |= CTL_FLAG_OWNER_DRAWN;
                else if (o.rfind("limit=", 0) == 0)
                    ctl.limit = int(number({false, o.substr(6)}, cw));
                else
                    fail(cw, "unknown option '" + o + "'");
            }
            for (const Control& other : d.controls)
                if (other.id == ctl.id && ctl.id > 0)
                    fail(cw, "control id " + std::to_string(ctl.id) + " used twice");
            d.controls.push_back(std::move(ctl));
        }
        fail(where, "dialog without end");
    }

    // "Shift+Ctrl+P", "Alt+F4", "Del", "N": modifiers, then one key.
    static void accelerator(const std::string& spec, const std::string& where, MenuItem& item) {
        std::string rest = spec;
        static const std::pair<const char*, unsigned> mods[] = {
            {"Shift+", MKEY_SHIFT}, {"Ctrl+", MKEY_CONTROL}, {"Alt+", MKEY_ALT}};
        for (bool more = true; more;) {
            more = false;
            for (auto [name, bit] : mods)
                if (rest.size() > std::strlen(name) && rest.rfind(name, 0) == 0) {
                    item.mods |= bit;
                    rest.erase(0, std::strlen(name));
                    more = true;
                }
        }
        unsigned char c = rest.size() == 1 ? static_cast<unsigned char>(rest[0]) : 0;
        if (c > ' ' && c < 0x7F) {
            item.mkey = std::toupper(c);
        } else if (rest == "Del") {
            item.mkey = K_DEL;
        } else if (rest == "Ins") {
            item.mkey = K_INS;
        } else if (rest.size() >= 2 && rest[0] == 'F' &&
                   rest.find_first_not_of("0123456789", 1) == std::string::npos) {
            int n = std::atoi(rest.c_str() + 1);
            if (n < 1 || n > 24) fail(where, "no key " + rest);
            item.mkey = K_F1 + n - 1;
        } else {
            fail(where, "unknown accelerator '" + spec + "'");
        }
    }

    size_t parseMenu(const Lines& lines, size_t i) {
        const auto& [where, t] = lines[i];
        if (t.size() != 2) fail(where, "menu <id>");
        Menu m;
        m.id = int(number(t[1], where, 0, INT_MAX));
        int depth = 0;
        for (++i; i < lines.size(); ++i) {
            const auto& [mw, c] = lines[i];
            const std::string& w = c[0].text;
            if (w == "end") {
                if (depth == 0) {
                    if (!menus.emplace(m.id, std::move(m)).second)
                        fail(where, "menu defined twice");
                    return i + 1;
                }
                --depth;
                continue;
            }
            MenuItem item;
            item.depth = depth;
            if (w == "separator") {
                item.tag = -1;
                item.flags = RES_MENU_SEPARATOR;
                m.items.push_back(item);
                continue;
            }
            if (w != "popup" && w != "item") fail(mw, "unknown menu entry '" + w + "'");
            if (c.size() < 3) fail(mw, w + " <id> \"text\" [options]");
            // 0 ends an item array and -1 marks a separator in the trees made from these.
            item.tag = number(c[1], mw, LONG_MIN, LONG_MAX);
            if (item.tag == 0 || item.tag == -1)
                fail(mw, "a menu item needs an id other than 0 and -1");
            item.text = text(c[2], mw);
            size_t k = 3;
            if (w == "popup") {
                item.flags |= RES_MENU_POPUP;
                ++depth;
            }
            for (; k < c.size(); ++k) {
                const std::string& o = c[k].text;
                if (o == "disabled")
                    item.flags |= RES_MENU_DISABLED;
                else if (o == "checkable")
                    item.flags |= RES_MENU_CHECKABLE;
                else if (o == "checked")
                    item.flags |= RES_MENU_CHECKABLE | RES_MENU_CHECKED;
                else if (o.rfind("key=", 0) == 0 && !(item.flags & RES_MENU_POPUP))
                    accelerator(o.substr(4), mw, item);
                else
                    fail(mw, "unknown option '" + o + "'");
            }
            m.items.push_back(std::move(item));
        }
        fail(where, "menu without end");
    }
};

std::string cString(const std::string& bytes) {
    std::string out = "\"";
    for (unsigned char c : bytes) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c >= 0x20 && c < 0x7F) {
            out += char(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            out += buf;
        }
    }
    return out + "\"";
}

std::string emit(const Compiler& c, const std::string& name) {
    std::ostringstream o;
    o << "// Made by kal_rescomp from the resource texts; do not edit.\n"
      << "#include \"resources/res_set.h\"\n\nnamespace {\n\n";
    o << "const ResString kStrings[] = {\n";
    for (const auto& [id, s] : c.strings)
        o << "    {" << id << ", " << cString(s) << "},\n";
    if (c.strings.empty()) o << "    {0, \"\"},\n";
    o << "};\n\n";
    for (const auto& [id, d] : c.dialogs) {
        o << "const ResControl kDialog" << id << "[] = {\n";
        for (const Control& k : d.controls)
            o << "    {" << k.kind << ", " << k.id << ", " << cString(k.text) << ", " << k.x << ", "
              << k.y << ", " << k.w << ", " << k.h << ", " << k.flags << ", " << k.limit << "},\n";
        if (d.controls.empty()) o << "    {0, 0, \"\", 0, 0, 0, 0, 0, 0},\n";
        o << "};\n";
    }
    o << "\nconst ResDialog kDialogs[] = {\n";
    for (const auto& [id, d] : c.dialogs)
        o << "    {" << id << ", " << cString(d.title) << ", " << d.x << ", " << d.y << ", " << d.w
          << ", " << d.h << ", kDialog" << id << ", " << d.controls.size() << "},\n";
    if (c.dialogs.empty()) o << "    {0, \"\", 0, 0, 0, 0, nullptr, 0},\n";
    o << "};\n\n";
    for (const auto& [id, m] : c.menus) {
        o << "const ResMenuItem kMenu" << id << "[] = {\n";
        for (const MenuItem& it : m.items)
            o << "    {" << it.depth << ", " << it.tag << ", " << cString(it.text) << ", "
              << it.mkey << ", " << it.mods << ", " << it.flags << "},\n";
        if (m.items.empty()) o << "    {0, 0, \"\", 0, 0, 0},\n";
        o << "};\n";
    }
    o << "\nconst ResMenu kMenus[] = {\n";
    for (const auto& [id, m] : c.menus)
        o << "    {" << id << ", kMenu" << id << ", " << m.items.size() << "},\n";
    if (c.menus.empty()) o << "    {0, nullptr, 0},\n";
    o << "};\n\n";
    for (const auto& [id, p] : c.pictures) {
        o << "const unsigned char kPicture" << id << "[] = {";
        for (size_t k = 0; k < p.bytes.size(); ++k)
            o << (k % 16 ? " " : "\n    ") << unsigned(uint8_t(p.bytes[k])) << ",";
        o << "\n};\n";
    }
    o << "\nconst ResPicture kPictures[] = {\n";
    for (const auto& [id, p] : c.pictures)
        o << "    {" << id << ", kPicture" << id << ", " << p.bytes.size() << ", " << p.width
          << ", " << p.height << ", " << p.hotX << ", " << p.hotY << "},\n";
    if (c.pictures.empty()) o << "    {0, nullptr, 0, 0, 0, 0, 0},\n";
    o << "};\n\n}  // namespace\n\n";
    o << "extern const ResSet " << name << ";\n";
    o << "const ResSet " << name << " = {kStrings, " << c.strings.size() << ", kDialogs, "
      << c.dialogs.size() << ", kMenus, " << c.menus.size() << ", kPictures, " << c.pictures.size()
      << "};\n";
    return o.str();
}

}  // namespace

// The compiled tables as a resource set for the bundle writer; the texts stay in the compiler.
void tables(const Compiler& c, ResTables& t) {
    for (const auto& [id, text] : c.strings)
        t.strings.push_back({id, text.c_str()});
    for (const auto& [id, d] : c.dialogs) {
        std::vector<ResControl> controls;
        for (const Control& k : d.controls)
            controls.push_back({k.kind, k.id, k.text.c_str(), short(k.x), short(k.y), short(k.w),
                                short(k.h), k.flags, k.limit});
        t.controls.push_back(std::move(controls));
        t.dialogs.push_back(
            {id, d.title.c_str(), short(d.x), short(d.y), short(d.w), short(d.h), nullptr, 0});
    }
    for (const auto& [id, m] : c.menus) {
        std::vector<ResMenuItem> items;
        for (const MenuItem& it : m.items)
            items.push_back({it.depth, it.tag, it.text.c_str(), short(it.mkey),
                             static_cast<unsigned short>(it.mods), it.flags});
        t.items.push_back(std::move(items));
        t.menus.push_back({id, nullptr, 0});
    }
    t.link();
}

int main(int argc, char** argv) {
    bool bundle = argc > 1 && std::strcmp(argv[1], "--bundle") == 0;
    if (argc < 4 || (bundle && argc < 6)) {
        std::fprintf(stderr,
                     "usage: kal_rescomp <set name> <output.cpp> <input files...>\n"
                     "       kal_rescomp --bundle <language set> <name> <output.kres> "
                     "<input files...>\n");
        return 2;
    }
    try {
        Compiler c;
        for (int i = bundle ? 5 : 3; i < argc; ++i)
            c.parseFile(argv[i]);
        if (bundle) {
            ResTables t;
            tables(c, t);
            long language = number({false, argv[2]}, "language set", 2, INT_MAX);
            if (std::strlen(argv[3]) >= RES_BUNDLE_NAME_SIZE)
                throw Failure{std::string("name '") + argv[3] + "' is longer than 31 characters"};
            if (!res_writeBundle(argv[4], t.set, int32_t(language), argv[3]))
                throw Failure{std::string(argv[4]) + ": cannot be written"};
            return 0;
        }
        std::string out = emit(c, argv[1]);
        // A build that stops half-way leaves no half-written table for the next one.
        AtomicFile f;
        if (!f.open(argv[2], std::string(argv[2]) + ".tmp") ||
            !fd_writeAll(f.fd(), out.data(), out.size()) || !f.commit(false))
            throw Failure{std::string(argv[2]) + ": cannot be written"};
    } catch (const Failure& f) {
        std::fprintf(stderr, "kal_rescomp: %s\n", f.message.c_str());
        return 1;
    }
    return 0;
}

/*
 * Builds and keeps the plot window's two lists, colours with their tools and the device's tools,
 * as arrays owned through plotWindowData. The colour list is collected from the document's
 * objects, merged with the lines of a tool list file, and then copied into three parallel arrays
 * that share one index. Tools are numbered from 0, with -1 for none, while tool entry 0 of a
 * multi-pen device is the automatic choice, so tool n stands at entry n + 1. The build functions
 * free the old arrays first, and the marking functions need a built list and otherwise do nothing.
 * Saving writes the colour arrays in the form that the next build reads.
 */
#include "output/tool_table.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/colour_entry.h"
#include "core/combo_item.h"
#include "core/view_coords.h"
#include "document/doc_calls.h"
#include "document/doc_object.h"
#include "document/doc_services.h"
#include "document/document.h"
#include "document/object_geometry.h"
#include "output/device.h"
#include "output/output_services.h"
#include "output/plot_state.h"
#include "platform/atomic_file.h"
#include "platform/fsys.h"
#include "platform/numtext.h"
#include "platform/text.h"
#include "resources/res_set.h"

namespace {

// Bits of the device record's flags. kMultiPen selects a list of numbered pens; without it, kPen
// and kKnife each add one entry.
constexpr int32_t kMultiPen = 0x80000, kPen = 0x80, kKnife = 0x40;
constexpr int32_t kTextMax = 34;
// Set in an entry's flags when it shows a marker; the marker character itself sits in bits 8 to
// 15.
constexpr int32_t kMarker = 0x4;

// k counts from 1. It is checked against both penCount and the size of the name list, as the two
// are separate values, and an empty name gives null so that callers fall back to a standard
// string.
const char* penName(const DeviceRecord& d, int32_t k) {
    if (k < 1 || k > d.penCount || size_t(k - 1) >= d.strPenName.size()) return nullptr;
    const char* name = d.strPenName[size_t(k - 1)];
    return name && *name ? name : nullptr;
}

}  // namespace

void tooltab_setEntryText(ComboItem& entry, const char* text) {
    // The detour through a 35-byte buffer applies the limit of 34 whatever the size of entry.text.
    char cut[kTextMax + 1];
    text_copy(cut, sizeof cut, text);
    text_copy(entry.text, sizeof entry.text, cut);
}

void tooltab_setEntryString(ComboItem& entry, int id) {
    char text[128];
    tooltab_setEntryText(entry, res_getString(id, text, sizeof text));
}

void tooltab_fillNumber(const char* text, int32_t number, char* out, int32_t size) {
    if (!out || size <= 0) return;
    std::string filled;
    // Replaced by hand rather than by printf, so any other percent sign in a device's text is
    // copied as it stands: "Stift %d" with 3 becomes "Stift 3".
    for (const char* p = text ? text : ""; *p; ++p) {
        if (p[0] == '%' && p[1] == 'd') {
            filled += std::to_string(number);
            ++p;
        } else {
            filled += *p;
        }
    }
    text_copy(out, size_t(size), filled.c_str());
}

void tooltab_resolveText(const char* text, char* out, int32_t size) {
    if (!out || size <= 0) return;
    // found holds 128 bytes, and the limit keeps both ways out to the same length.
    size = std::min(size, 128);
    if (!text) text = "";
    if (text[0] == '#') {
        // Room for five characters after the '#': "#3013" gives the id 3013.
        char digits[6];
        text_copy(digits, sizeof digits, text + 1);
        char* end = nullptr;
        const long id = num_strtol(digits, &end, 10);
        char found[128];
        // Text without digits such as "#rot", an id with no string, and a string that itself
        // starts with '#' all fall through, and the original text is copied.
        if (end != digits && res_getString(int(id), found, sizeof found) && found[0] != '#') {
            text_copy(out, size_t(size), found);
            return;
        }
    }
    text_copy(out, size_t(size), text);
}

namespace {

constexpr int32_t kColourFlag = 0x1, kShowAllFlag = 0x10;

// The plot window's document comes first, then the plot state's source document; the result can be
// null, which gives a list without document colours.
Document* plotDocument(const PlotModule& m) {
    return m.plotWindowData.plotDocument ? m.plotWindowData.plotDocument
                                         : m.plotState.sourceDocument;
}

// False without a device record too. Tool list files are read and colours marked only when this is
// true.
bool multiTool() {
    const DeviceRecord* d = dev_module().deviceRecord;
    return d && (d->flags & kMultiPen);
}

bool counts(Document* doc, DocObject* obj) {
    if (obj->restrictions & OBJ_NO_COLOUR) return false;
    if ((obj->flags & OBJ_F_SHAPE_TEXT) && !(obj->flags & OBJ_F_RECORD_OUTLINE)) return false;
    // obj_updateBounds runs with the group member flag off, and its windowRect is used only for
    // the overlap test. The flag and the old rectangle are put back afterwards, so a change here
    // must keep both restores on every way out.
    const uint32_t member = obj->flags & OBJ_F_GROUP_MEMBER;
    const Rect16 kept = obj->windowRect;
    obj->flags &= ~OBJ_F_GROUP_MEMBER;
    obj_updateBounds(doc, obj);
    const Rect16 box = obj->windowRect;
    obj->windowRect = kept;
    obj->flags |= member;
    return coord_rectsOverlap(box, doc->viewRect) != 0;
}

// A document colour, or a colour read from a tool list file.
struct Colour {
    ComboItem item;
    // An empty name here means that the colour is identified by its value.
    ColourEntry record;
    // 0-based tool, or -1 for none.
    int32_t tool;
};

// An object's colour once per name, or once per value when it has none, in the order of first
// use: the key of that identity.
std::string colourKey(const DocObject& obj) {
    // The prefix keeps names and values apart: a colour named "255" is "n255", the unnamed value
    // 255 is "v255". strnlen stops at the array's end when the name fills it.
    if (obj.colourEntry.name[0])
        return "n" + std::string(obj.colourEntry.name,
                                 strnlen(obj.colourEntry.name, sizeof obj.colourEntry.name));
    return "v" + std::to_string(obj.colour & 0xFFFFFFu);
}

std::vector<Colour> documentColours(Document* doc) {
    std::vector<Colour> out;
    if (!doc || !doc->firstObject) return out;
    std::unordered_set<std::string> seen;
    // tooltab_nextListedObject tests the object it is given, so the walk must go on from obj->next
    // or it would stay on the same object.
    for (DocObject* obj = tooltab_nextListedObject(doc->firstObject, doc, 1); obj;
         obj = tooltab_nextListedObject(obj->next, doc, 1)) {
        // The first object with a key supplies the value, text and record; later ones with that
        // key are skipped.
        if (!seen.insert(colourKey(*obj)).second) continue;
        Colour c{};
        char name[128] = "";
        docsvc_do<&DocColourServices::colourName>("colourName", obj, name, int32_t(sizeof name));
        tooltab_setEntryText(c.item, name);
        // Copied only for a named colour, so that an empty record name reliably marks an unnamed
        // one for the matching and the saving.
        if (obj->colourEntry.name[0]) c.record = obj->colourEntry;
        c.item.value = int32_t(obj->colour & 0xFFFFFFu);
        c.item.flags |= kColourFlag;
        c.tool = -1;
        out.push_back(c);
    }
    return out;
}

std::vector<std::string> splitFields(const std::string& line) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t comma = line.find(',', start);
        // For the last field find gives npos, and substr cuts the excess length at the end of the
        // line. Empty fields are kept, so "a,,b" gives three.
        fields.push_back(line.substr(start, comma - start));
        if (comma == std::string::npos) return fields;
        start = comma + 1;
    }
}

int32_t field(const std::vector<std::string>& f, size_t i) {
    // A missing field counts as 0, so a line without ink values can still be read.
    if (i >= f.size()) return 0;
    char* end = nullptr;
    return int32_t(num_strtol(f[i].c_str(), &end, 10));
}

// The lines of the tool list file that the device may use; empty when the file is refused.
bool readToolList(const FileSpec& file, std::vector<Colour>& lines) {
    char path[1024];
    if (fsys_joinPath(&file, path, sizeof path) != 0) return false;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    // Only the first eight characters are compared, which lets a carriage return follow the
    // header.
    if (!in || !std::getline(in, line) || line.compare(0, 8, "TOOLLIST") != 0) return false;
    if (!std::getline(in, line)) return false;
    char* end = nullptr;
    const long id = num_strtol(line.c_str(), &end, 10);
    if (id != dev_module().currentDeviceId) {
        // Without an askYesNo service the other device's file is accepted.
        const auto ask = output_services().askYesNo;
        if (ask && !ask(TOOLTAB_STR_OTHER_DEVICE, 1)) return false;
    }
    if (!std::getline(in, line)) return false;
    const long count = num_strtol(line.c_str(), &end, 10);
    if (count <= 0) return false;
    // n grows only for colour lines, not for blanks and comments. The end of the file ends the
    // loop as well, which saved lists rely on, since their count includes the leading entries.
    for (long n = 0; n < count && std::getline(in, line);) {
        // The file is opened as binary, so the carriage return of a CRLF line end is still there.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == ';') continue;
        ++n;
        const std::vector<std::string> f = splitFields(line);
        Colour c{};
        const int32_t kind = field(f, 0);
        c.item.value = field(f, 1) & 0xFFFFFF;
        c.item.flags = kColourFlag;
        c.tool = field(f, 2);
        tooltab_setEntryText(c.item, f.size() > 3 ? f[3].c_str() : "");
        // Kind 1 is a named colour with its inks: "1,255,0,Blau,40,0,0,5" has value 255, tool 0,
        // cyan 40 and black 5. For other kinds the record stays empty and the line is matched by
        // value.
        if (kind == 1) {
            text_copy(c.record.name, sizeof c.record.name, f.size() > 3 ? f[3].c_str() : "");
            c.record.cyan = field(f, 4);
            c.record.magenta = field(f, 5);
            c.record.yellow = field(f, 6);
            c.record.black = field(f, 7);
        }
        lines.push_back(c);
    }
    return true;
}

}  // namespace

DocObject* tooltab_nextListedObject(DocObject* obj, Document* doc, int32_t direction) {
    if (!doc) return nullptr;
    // Any direction other than 2 goes forward.
    for (; obj; obj = direction == 2 ? obj->prev : obj->next)
        if (counts(doc, obj)) return obj;
    return nullptr;
}

int16_t tooltab_buildColourList(int32_t mode) {
    PlotModule& m = plot_module();
    PlotWindowData& w = m.plotWindowData;
    if (mode == 1) w.toolListFile.name[0] = 0;
    if (mode == 2) {
        // The dialog works on a copy, so a cancelled choice leaves the current file in place.
        FileSpec chosen = w.toolListFile;
        char filter[256];
        res_getString(TOOLTAB_STR_OPEN_FILTER, filter, sizeof filter);
        if (docsvc_call<&DocDialogServices::chooseFile>("chooseFile", 0, &chosen,
                                                        TOOLTAB_STR_OPEN_TITLE, filter))
            w.toolListFile = chosen;
    }
    std::vector<Colour> lines;
    // The name survives only when a multi-pen device has read the file; for other devices the file
    // is not opened and its name is cleared.
    if (w.toolListFile.name[0] && !(multiTool() && readToolList(w.toolListFile, lines)))
        w.toolListFile.name[0] = 0;

    tooltab_freeColourList();
    Document* doc = plotDocument(m);
    const bool selection = doc && doc->selection;
    w.firstColour = selection ? 2 : 1;
    std::vector<Colour> colours = documentColours(doc);
    // Kept from before the merge, so lines are compared with document colours only and not with
    // colours appended from the file.
    const size_t documentEnd = colours.size();
    for (const Colour& line : lines) {
        const bool named = line.record.name[0] != 0;
        // The iterators are taken anew for each line because push_back can move the vector's
        // storage. With two lines for one document colour, the later tool wins.
        auto match = std::find_if(
            colours.begin(), colours.begin() + long(documentEnd), [&](const Colour& c) {
                return named ? std::strcmp(c.record.name, line.record.name) == 0
                             : c.item.value == line.item.value;
            });
        if (match != colours.begin() + long(documentEnd))
            match->tool = line.tool;
        else
            colours.push_back(line);
    }
    const size_t total = size_t(w.firstColour) + colours.size();
    // Zeroed arrays of equal length; tooltab_freeColourList releases them. total is at least 1, as
    // "all objects" is there even without a document.
    w.colourEntries = static_cast<ComboItem*>(std::calloc(total, sizeof(ComboItem)));
    w.colourRecords = static_cast<ColourEntry*>(std::calloc(total, sizeof(ColourEntry)));
    w.colourTools = static_cast<int32_t*>(std::calloc(total, sizeof(int32_t)));
    // Some of the three may have been allocated; freeing the whole list releases those, and free
    // accepts the null ones.
    if (!w.colourEntries || !w.colourRecords || !w.colourTools) {
        tooltab_freeColourList();
        return 0;
    }
    tooltab_setEntryString(w.colourEntries[0], TOOLTAB_STR_ALL_OBJECTS);
    if (selection) tooltab_setEntryString(w.colourEntries[1], TOOLTAB_STR_SELECTED_OBJECTS);
    for (int32_t i = 0; i < w.firstColour; ++i)
        w.colourTools[i] = -1;
    for (size_t i = 0; i < colours.size(); ++i) {
        const size_t at = size_t(w.firstColour) + i;
        w.colourEntries[at] = colours[i].item;
        w.colourRecords[at] = colours[i].record;
        w.colourTools[at] = colours[i].tool;
    }
    // With no selection, two document colours and one from the file, firstColour is 1,
    // documentColoursEnd 3 and colourCount 4.
    w.documentColoursEnd = w.firstColour + int32_t(documentEnd);
    w.colourCount = int32_t(total);
    // Needs firstColour and colourCount set. With -1 every assigned colour gets '>'.
    if (multiTool()) tooltab_markAssignments(-1);
    return 1;
}

void tooltab_markAssignments(int32_t tool) {
    PlotModule& m = plot_module();
    if (!m.plotWindowData.colourEntries) return;
    PlotWindowData& w = m.plotWindowData;
    for (int32_t i = w.firstColour; i < w.colourCount; ++i) {
        ComboItem& e = w.colourEntries[i];
        // The old marker character must be cleared too, or the new one would be OR-ed into its
        // bits.
        e.flags &= ~(kMarker | 0xFF00);
        if (w.colourTools[i] == -1) continue;
        const char marker = tool != -1 && w.colourTools[i] == tool ? '*' : '>';
        // '*' is 0x2A, so a colour with the given tool gets 0x2A04.
        e.flags |= kMarker | (int32_t(uint8_t(marker)) << 8);
    }
}

void tooltab_markDefault(int32_t tool) {
    PlotModule& m = plot_module();
    if (!m.plotWindowData.toolEntries) return;
    PlotWindowData& w = m.plotWindowData;
    // Entry 0, the automatic choice, is left alone. Only the bit is switched, as
    // tooltab_buildToolList has already stored the '*' in each pen's flags.
    for (int32_t i = 1; i < w.toolCount; ++i)
        w.toolEntries[i].flags &= ~kMarker;
    // Tool 1 marks entry 2; -1 or a tool beyond the list marks nothing.
    if (tool + 1 >= 1 && tool + 1 < w.toolCount) w.toolEntries[tool + 1].flags |= kMarker;
}

int16_t tooltab_writeList(const char* path) {
    PlotModule& m = plot_module();
    if (!path) return -1;
    const PlotWindowData& w = m.plotWindowData;
    std::string text = "TOOLLIST\n" + std::to_string(dev_module().currentDeviceId) + "\n" +
                       std::to_string(w.colourCount) + "\n";
    // Colours known only from a file are written too, so saving does not lose them. After the list
    // has been freed only the three head lines remain, with count 0, which readToolList refuses.
    for (int32_t i = w.firstColour; w.colourEntries && i < w.colourCount; ++i) {
        const ColourEntry& r = w.colourRecords[i];
        const ComboItem& e = w.colourEntries[i];
        if (r.name[0]) {
            text += "1," + std::to_string(e.value) + "," + std::to_string(w.colourTools[i]) + "," +
                    std::string(r.name, strnlen(r.name, sizeof r.name)) + "," +
                    std::to_string(r.cyan) + "," + std::to_string(r.magenta) + "," +
                    std::to_string(r.yellow) + "," + std::to_string(r.black) + "\n";
        } else {
            text += "2," + std::to_string(e.value) + "," + std::to_string(w.colourTools[i]) + "," +
                    std::string(e.text, strnlen(e.text, sizeof e.text)) + "\n";
        }
    }
    // Written aside and renamed: a failed write leaves the list that was there.
    AtomicFile file;
    // The steps stop at the first failure, so commit is reached only once the whole text is
    // written.
    return file.openUnique(path) && fd_writeAll(file.fd(), text.data(), text.size()) &&
                   file.commit()
               ? 0
               : -1;
}

int16_t tooltab_saveList() {
    PlotModule& m = plot_module();
    const auto dialog = output_services().saveFileDialog;
    // Without a dialog service the result is the same as for a cancel.
    if (!dialog) return 1;
    FileSpec file = m.plotWindowData.toolListFile;
    if (dialog(&file, TOOLTAB_STR_SAVE_TITLE, TOOLTAB_STR_SAVE_FILTER, "ZTL") != 2) return 1;
    // Whatever extension was chosen is replaced: "farben.txt" becomes "farben.ZTL". Only the part
    // from the last dot goes.
    char* dot = std::strrchr(file.name, '.');
    if (dot) *dot = 0;
    const size_t len = std::strlen(file.name);
    // The four characters of ".ZTL" and the terminator must fit; the copy of 5 bytes below
    // includes that terminator.
    if (len + 4 >= sizeof file.name) return -1;
    std::memcpy(file.name + len, ".ZTL", 5);
    char path[1024];
    if (fsys_joinPath(&file, path, sizeof path) != 0 || tooltab_writeList(path) != 0) return -1;
    // Taken over only after the write succeeded, so a failed save keeps the table's former file.
    m.plotWindowData.toolListFile = file;
    return 0;
}

int16_t tooltab_buildToolList() {
    PlotModule& m = plot_module();
    tooltab_freeToolList();
    PlotWindowData& w = m.plotWindowData;
    const DeviceRecord* d = dev_module().deviceRecord;
    // The old list is already gone, so no device, like a device without tools, leaves an empty
    // list and still counts as success.
    if (!d) return 1;
    const bool multi = d->flags & kMultiPen;
    // Three pens give 4 entries, and a negative pen count is taken as 0. Otherwise there are 0 to
    // 2.
    const int32_t count = multi ? 1 + std::max(d->penCount, 0)
                                : ((d->flags & kPen) ? 1 : 0) + ((d->flags & kKnife) ? 1 : 0);
    if (count == 0) return 1;
    w.toolEntries = static_cast<ComboItem*>(std::calloc(size_t(count), sizeof(ComboItem)));
    if (!w.toolEntries) return 0;
    char text[128];
    if (multi) {
        tooltab_setEntryString(w.toolEntries[0], TOOLTAB_STR_AUTO_TOOL);
        for (int32_t k = 1; k < count; ++k) {
            if (const char* name = penName(*d, k))
                tooltab_resolveText(name, text, sizeof text);
            else
                res_getString(TOOLTAB_STR_PEN_N, text, sizeof text);
            char filled[128];
            // Filled for the device's own names as well, so they may contain "%d" too.
            tooltab_fillNumber(text, k, filled, sizeof filled);
            tooltab_setEntryText(w.toolEntries[k], filled);
            // Every pen gets the character and the bit here; tooltab_markDefault at the end takes
            // the bit from all but the default.
            w.toolEntries[k].flags = kMarker | ('*' << 8);
        }
    } else {
        // Entries are filled without gaps, so the knife is entry 0 when there is no pen, yet its
        // name is always the second one.
        int32_t i = 0;
        if (d->flags & kPen) {
            if (const char* name = penName(*d, 1)) {
                tooltab_resolveText(name, text, sizeof text);
                tooltab_setEntryText(w.toolEntries[i++], text);
            } else {
                tooltab_setEntryString(w.toolEntries[i++], TOOLTAB_STR_PEN);
            }
        }
        if (d->flags & kKnife) {
            if (const char* name = penName(*d, 2)) {
                tooltab_resolveText(name, text, sizeof text);
                tooltab_setEntryText(w.toolEntries[i++], text);
            } else {
                tooltab_setEntryString(w.toolEntries[i++], TOOLTAB_STR_KNIFE);
            }
        }
    }
    w.toolCount = count;
    // Must follow toolCount, which bounds the marking.
    if (multi) tooltab_markDefault(w.currentTool);
    return 1;
}

void tooltab_freeColourList() {
    PlotModule& m = plot_module();
    PlotWindowData& w = m.plotWindowData;
    std::free(w.colourEntries);
    std::free(w.colourRecords);
    std::free(w.colourTools);
    // The null pointers make a second call harmless and tell the marking and writing functions
    // that there is no list.
    w.colourEntries = nullptr;
    w.colourRecords = nullptr;
    w.colourTools = nullptr;
    w.colourCount = 0;
}

void tooltab_freeToolList() {
    PlotModule& m = plot_module();
    PlotWindowData& w = m.plotWindowData;
    std::free(w.toolEntries);
    // tooltab_markDefault checks this pointer and does nothing while it is null.
    w.toolEntries = nullptr;
    w.toolCount = 0;
}

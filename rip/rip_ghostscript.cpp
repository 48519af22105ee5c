// Ghostscript as the RIP's interpreter: one child process per job (its own process group, no
// shell, a cleared environment), PostScript on its standard input in the interactive mode, its
// page raster (1-bit CMYK as a PAM stream) on descriptor 3. One poll loop feeds the input and
// reads the text, the errors and the raster without blocking on any one pipe; "showpage" and the
// page end wait for a token echoed on the standard output, so the page's bands are all handed on
// before the call returns.
#include "rip/rip_ghostscript.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/bytes.h"
#include "platform/clock.h"
#include "platform/numtext.h"
#include "platform/text.h"
#include "platform/unique_fd.h"
#include "plugins/framework/pf_services.h"
#include "rip/rip.h"
#include "rip/rip_interpreter.h"
#include "rip/rip_tnraster.h"

namespace {

constexpr const char* kDefaultProgram = "/usr/bin/gs";
constexpr const char* kToken = "%%[KalSync ";
// Printed by the page device as each page goes out: its width and height in pixels.
constexpr const char* kPageMark = "%%[KalPage ";
constexpr int kFirstChildFd = 10;
constexpr size_t kReadRoom = 1 << 18;
constexpr int32_t kStartLimitMs = 30000;
constexpr int32_t kQuitLimitMs = 10000;
// The planes in the order the drivers take them, as samples of a CMYK pixel.
constexpr int kPlaneSamples[4] = {3, 0, 1, 2};
// The same planes as bits of a half byte of the bit device.
constexpr int kNibbleBits[4] = {0, 3, 2, 1};

// What the device line asks of the raster.
struct RasterOptions {
    bool bySeparation = false;  // filebandseparation: each separation whole
    bool msbFirst = false;      // reverse
    bool fromBottom = false;    // roll
    int32_t dpi = 72;
    int64_t totalSize = 4000000;
    // tn_raster: the colour library screens 8-bit CMYK.
    bool tn = false;
    double noise = 0;
    int32_t colourMode = 1;
    std::string settingsFile, iniName;
    bool operator==(const RasterOptions&) const = default;
};

enum class Parse { Header, Rows };

// The separation device's page as it is read: a fixed header, three sections (the second holds
// the spot names), the compression word, then every channel whole, row by row.
struct PsdReader {
    enum Step { Fixed, SectionLength, SectionBody, Compression, Rows } step = Fixed;
    std::string gathered;
    size_t want = 26;
    int section = 0;
    int32_t channels = 0;
    int64_t row = 0;  // rows of all channels read
    std::vector<std::string> names;
    std::vector<std::vector<uint8_t>> spots;  // each spot's page as bit planes
};
constexpr size_t kReplayRoom = 1 << 20;
// Each byte with its bits in reverse order.
constexpr auto kReverse = [] {
    std::array<uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i)
        t[size_t(i)] = interp_reversed(uint8_t(i));
    return t;
}();
// The 8 x 8 thresholds that screen a spot channel.
constexpr uint8_t kSpotThresholds[64] = {
    0x01, 0x81, 0x21, 0xA1, 0x09, 0x89, 0x29, 0xA9, 0xC1, 0x41, 0xE1, 0x61, 0xC9, 0x49, 0xE9, 0x69,
    0x31, 0xB1, 0x11, 0x91, 0x39, 0xBD, 0x19, 0x99, 0xF1, 0x71, 0xD1, 0x51, 0xF9, 0x79, 0xD9, 0x59,
    0x0D, 0x8D, 0x2D, 0xAD, 0x05, 0x85, 0x25, 0xA5, 0xCD, 0x4D, 0xED, 0x6D, 0xC5, 0x45, 0xE5, 0x65,
    0x3D, 0xBD, 0x1D, 0x9D, 0x35, 0xB5, 0x15, 0x95, 0xFD, 0x7D, 0xDD, 0x5D, 0xF5, 0x75, 0xD5, 0x55};

struct GsModule {
    std::string program;
    std::vector<std::string> readDirs;
    std::string tempDir;
    // The child's own temporary folder inside ours: what a job may delete there is its own.
    std::string childTemp;
    InterpTextCallback output = nullptr, error = nullptr;
    InterpTickCallback codeTick = nullptr, renderTick = nullptr;
    InterpHeaderCallback header = nullptr;
    InterpBitsCallback bits = nullptr;
    RasterOptions options;
    pid_t pid = -1;
    UniqueFd in, out, err, raster;
    std::string pending;  // input not yet taken by the child
    size_t pendingAt = 0;
    std::string text;  // its standard output not yet reported
    int32_t tokenSent = 0, tokenSeen = 0;
    bool interrupted = false;  // the child was ended by an interrupt
    bool dead = false;         // the child ended by itself; the page fails
    bool restart = false;      // the next input starts a new child
    int32_t stallLimitMs = 120000;
    // The raster of the page being read.
    Parse parse = Parse::Header;
    std::string headerText;
    int32_t width = 0, height = 0, depth = 0;
    int32_t rowBytes = 0, bandRows = 0;
    std::vector<uint8_t> row;  // one input row being gathered
    size_t rowFill = 0;
    int32_t rowsRead = 0, bandTop = 0, bandFill = 0;
    int32_t planeCount = 4;
    std::vector<uint8_t> planes[8];  // a band, or the whole page by separation
    std::vector<uint8_t> tnRows;     // tn_raster: the band's CMYK samples
    std::vector<uint8_t> tnPlanes[8];
    // The separation device for spot colours, and what the page fed since its last sync, so
    // that the page can start again on that device.
    bool spotDevice = false;
    std::string pageInput;
    bool pageInputLost = false;
    PsdReader psd;
    std::vector<std::string> colourArgs;  // the running child's colour management
    // The bit device's pages: their sizes as announced, and raster that came before its size.
    std::vector<std::pair<int32_t, int32_t>> pageSizes;
    std::string held;
    std::pair<int32_t, int32_t> syncSize;  // the device's size at the last token
    std::string psdPattern;                // the separation device's page files, "%d" the page
    int32_t psdPage = 1;                   // the next page file to read
};

GsModule& gs() {
    static GsModule m;
    return m;
}

// A threshold array of our own for the FM halftone: a fixed shuffle of the 256 levels.
std::string stochasticThresholds() {
    uint8_t cells[256];
    for (int i = 0; i < 256; ++i)
        cells[i] = uint8_t(i);
    uint32_t state = 12345;
    for (int i = 255; i > 0; --i) {
        state = state * 1103515245u + 12345u;
        std::swap(cells[i], cells[(state >> 8) % uint32_t(i + 1)]);
    }
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    for (uint8_t c : cells) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

// What Ghostscript lacks of the interpreter the job is written for: errors reported on the error
// stream, the default spot function, and the FM halftone.
std::string prologue() {
    return "errordict /handleerror {$error begin /newerror false def (%stderr) (w) file "
           "dup (Error: /) writestring dup errorname 128 string cvs writestring "
           "dup ( in ) writestring dup /command load 128 string cvs writestring "
           "dup (\\n) writestring flushfile end} bind put\n"
           "/defaultspot {180 mul cos exch 180 mul cos add 2 div} bind def\n"
           "<< /EndPage {exch pop 2 ne dup {(%%[KalPage ) print currentdevice getdeviceprops "
           ">> /HWSize get {=only ( ) print} forall (]%%\\n) print flush} if} bind >> "
           "setpagedevice\n"
           "/sethalftone {dup /HalftoneType get 99 eq {pop << /HalftoneType 3 /Width 16 "
           "/Height 16 /Thresholds <" +
           stochasticThresholds() + "> >>} if //sethalftone} bind def\n";
}

// The token also names the device's size, for pages whose own size mark a job's EndPage
// took away.
std::string syncLine(int32_t n) {
    return num_format(
        "(\\n%s%d ) print currentdevice getdeviceprops >> /HWSize get "
        "{=only ( ) print} forall (]%%%%\\n) print flush\n",
        kToken, int(n));
}

bool parseOptions(const char* text, RasterOptions* o) {
    RasterOptions r;
    std::string_view rest = text;
    while (!rest.empty()) {
        const size_t end = rest.find(';');
        const std::string_view item = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        const size_t eq = item.find('=');
        const std::string_view key = item.substr(0, eq);
        const std::string value(eq == std::string_view::npos ? "" : item.substr(eq + 1));
        if (key == "filebandseparation")
            r.bySeparation = true;
        else if (key == "filebandcolour")
            r.bySeparation = false;
        else if (key == "reverse")
            r.msbFirst = true;
        else if (key == "roll")
            r.fromBottom = true;
        else if (key == "dpi")
            r.dpi = std::max(1, std::atoi(value.c_str()));
        else if (key == "totalsize")
            r.totalSize = std::max(1L, std::atol(value.c_str()));
        else if (key == "tn_raster") {
            r.tn = true;
            // A bare name is the halftone table's own row.
            r.noise = eq == std::string_view::npos ? 65.0 : std::atof(value.c_str());
        } else if (key == "ColorMode")
            r.colourMode = std::atoi(value.c_str());
        else if (key == "SettingsFile")
            r.settingsFile = value;
        else if (key == "IniName")
            r.iniName = value;
        else if (key == "bits" && value != "1")
            return false;
    }
    *o = r;
    return true;
}

void setNonBlocking(int fd) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// A descriptor above the ones the child is given, so that none is overwritten on the way.
int highFd(int fd) {
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, kFirstChildFd);
    ::close(fd);
    return moved;
}

void reportError(const std::string& text) {
    GsModule& m = gs();
    if (m.error) m.error(text.data(), int32_t(text.size()));
}

void resetRaster() {
    GsModule& m = gs();
    m.parse = Parse::Header;
    m.headerText.clear();
    m.rowFill = 0;
    m.rowsRead = m.bandTop = m.bandFill = 0;
    m.psd = PsdReader{};
}

// Ends the child's process group and waits for it.
void stopChild() {
    GsModule& m = gs();
    if (m.pid > 0) {
        ::kill(-m.pid, SIGKILL);
        ::waitpid(m.pid, nullptr, 0);
    }
    m.pid = -1;
    // A page file the child left half written.
    if (!m.psdPattern.empty())
        ::unlink((m.psdPattern + std::to_string(m.psdPage) + ".psd").c_str());
    if (!m.childTemp.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(m.childTemp, ignored);
        m.childTemp.clear();
    }
    m.in.reset();
    m.out.reset();
    m.err.reset();
    m.raster.reset();
    m.pending.clear();
    m.pendingAt = 0;
    m.text.clear();
    m.held.clear();
    m.pageSizes.clear();
    resetRaster();
}

// The band of rows bandTop .. bandTop + n - 1 (from the top) of every plane, or of one.
void sendBand(const uint8_t* data, int32_t top, int32_t n) {
    GsModule& m = gs();
    if (m.interrupted) return;
    const int32_t first = m.options.fromBottom ? m.height - (top + n) : top;
    m.bits(first, first + n, data);
}

// The band of bandFill rows is whole: screened when the library screens, then sent (or kept
// for the separation's turn).
bool finishBand() {
    GsModule& m = gs();
    if (m.bandFill == 0) return true;
    if (m.options.tn) {
        if (tn_screenBand(m.tnRows.data(), m.bandFill, m.tnPlanes) != 0) return false;
        const int32_t at = m.options.bySeparation ? m.bandTop : 0;
        const size_t bytes = size_t(m.bandFill) * size_t(m.rowBytes);
        for (int32_t p = 0; p < m.planeCount; ++p)
            std::memcpy(m.planes[p].data() + size_t(at) * size_t(m.rowBytes), m.tnPlanes[p].data(),
                        bytes);
        if (!m.options.msbFirst)
            for (int32_t p = 0; p < m.planeCount; ++p)
                for (size_t i = 0; i < bytes; ++i)
                    m.planes[p][size_t(at) * size_t(m.rowBytes) + i] =
                        kReverse[m.planes[p][size_t(at) * size_t(m.rowBytes) + i]];
    }
    if (!m.options.bySeparation) {
        for (int32_t p = 0; p < m.planeCount; ++p)
            sendBand(m.planes[p].data(), m.bandTop, m.bandFill);
        if (m.renderTick) m.renderTick();
        for (std::vector<uint8_t>& p : m.planes)
            std::fill(p.begin(), p.end(), 0);
    }
    m.bandTop += m.bandFill;
    m.bandFill = 0;
    return true;
}

// The whole page, one separation after the other, each announced before its bands.
void sendWhole(std::vector<uint8_t>* planes, size_t count, int32_t firstId) {
    GsModule& m = gs();
    for (size_t p = 0; p < count && !m.interrupted; ++p) {
        m.header(m.width, m.height, 1, firstId + int32_t(p));
        for (int32_t top = 0; top < m.height && !m.interrupted; top += m.bandRows) {
            const int32_t n = std::min(m.bandRows, m.height - top);
            sendBand(planes[p].data() + size_t(top) * size_t(m.rowBytes), top, n);
            if (m.renderTick) m.renderTick();
        }
    }
}

uint32_t bigEndian(const std::string& s, size_t at, int size) {
    const auto* p = reinterpret_cast<const uint8_t*>(s.data() + at);
    return size == 2 ? bytes::getU16be(p) : bytes::getU32be(p);
}

// The spot names: Pascal strings of the resource 0x3EE.
std::vector<std::string> psdNames(const std::string& resources) {
    std::vector<std::string> names;
    size_t at = 0;
    while (at + 12 <= resources.size() && resources.compare(at, 4, "8BIM") == 0) {
        const uint32_t id = bigEndian(resources, at + 4, 2);
        at += 6;
        const size_t nameLength = uint8_t(resources[at]);
        at += (1 + nameLength + 1) & ~size_t(1);
        if (at + 4 > resources.size()) break;
        const uint32_t size = bigEndian(resources, at, 4);
        at += 4;
        if (at + size > resources.size()) break;
        for (size_t i = at; id == 0x3EE && i < at + size;) {
            const size_t n = uint8_t(resources[i]);
            if (i + 1 + n > at + size) break;
            names.push_back(resources.substr(i + 1, n));
            i += 1 + n;
        }
        at += (size + 1) & ~size_t(1);
    }
    return names;
}

// One row of a channel; the spot channels are screened into their planes.
void takePsdRow() {
    GsModule& m = gs();
    PsdReader& r = m.psd;
    const int64_t channel = r.row / m.height;
    const int32_t y = int32_t(r.row % m.height);
    const int64_t spot = channel - 4;
    if (spot >= 0 && spot < int64_t(r.spots.size())) {
        uint8_t* dst = r.spots[size_t(spot)].data() + size_t(y) * size_t(m.rowBytes);
        const uint8_t* src = reinterpret_cast<const uint8_t*>(r.gathered.data());
        for (int32_t x = 0; x < m.width; ++x)
            if (255 - src[x] > kSpotThresholds[(y & 7) * 8 + (x & 7)])
                dst[x >> 3] |=
                    m.options.msbFirst ? uint8_t(0x80 >> (x & 7)) : uint8_t(1 << (x & 7));
    }
    if (++r.row == int64_t(r.channels) * m.height) {
        sendWhole(r.spots.data(), r.spots.size(), 4);
        m.psd = PsdReader{};
    }
}

bool takePsd(const uint8_t* data, size_t n) {
    GsModule& m = gs();
    PsdReader& r = m.psd;
    while (n > 0 && !m.interrupted) {
        const size_t take = std::min(n, r.want - r.gathered.size());
        r.gathered.append(reinterpret_cast<const char*>(data), take);
        data += take;
        n -= take;
        if (r.gathered.size() < r.want) break;
        switch (r.step) {
            case PsdReader::Fixed:
                if (r.gathered.compare(0, 4, "8BPS") != 0 || bigEndian(r.gathered, 22, 2) != 8)
                    return false;
                r.channels = int32_t(bigEndian(r.gathered, 12, 2));
                m.height = int32_t(bigEndian(r.gathered, 14, 4));
                m.width = int32_t(bigEndian(r.gathered, 18, 4));
                if (m.width <= 0 || m.height <= 0) return false;
                r.step = PsdReader::SectionLength;
                r.want = 4;
                break;
            case PsdReader::SectionLength:
                r.want = bigEndian(r.gathered, 0, 4);
                r.step = PsdReader::SectionBody;
                if (r.want > 0) break;
                [[fallthrough]];
            case PsdReader::SectionBody:
                if (r.section == 1) r.names = psdNames(r.gathered);
                r.step = ++r.section == 3 ? PsdReader::Compression : PsdReader::SectionLength;
                r.want = r.step == PsdReader::Compression ? 2 : 4;
                break;
            case PsdReader::Compression: {
                if (bigEndian(r.gathered, 0, 2) != 0) return false;
                m.rowBytes = (m.width + 31) / 32 * 4;
                m.bandRows =
                    int32_t(std::clamp<int64_t>(m.options.totalSize / m.rowBytes, 1, m.height));
                const size_t spots = size_t(std::max(0, r.channels - 4));
                r.spots.assign(std::min(spots, r.names.size()),
                               std::vector<uint8_t>(size_t(m.height) * size_t(m.rowBytes), 0));
                r.step = PsdReader::Rows;
                r.want = size_t(m.width);
                break;
            }
            case PsdReader::Rows:
                takePsdRow();
                break;
        }
        r.gathered.clear();
    }
    return true;
}

bool setUpPage();

// The PostScript screening's device: four bits a pixel, cyan in the top bit of each half byte.
bool bitDevice() {
    const GsModule& m = gs();
    return !m.options.tn && !m.spotDevice;
}

bool beginPage() {
    GsModule& m = gs();
    // "P7", then KEY value lines up to ENDHDR.
    size_t at = 0;
    m.width = m.height = m.depth = 0;
    while (at < m.headerText.size()) {
        const size_t end = m.headerText.find('\n', at);
        const std::string line = m.headerText.substr(at, end - at);
        at = end + 1;
        const size_t sp = line.find(' ');
        const std::string key = line.substr(0, sp);
        const int value = sp == std::string::npos ? 0 : std::atoi(line.c_str() + sp + 1);
        if (key == "WIDTH")
            m.width = value;
        else if (key == "HEIGHT")
            m.height = value;
        else if (key == "DEPTH")
            m.depth = value;
    }
    if (m.width <= 0 || m.height <= 0 || m.depth != 4) return false;
    return setUpPage();
}

// The bit device's page of the next announced size.
bool beginBitPage() {
    GsModule& m = gs();
    m.width = m.pageSizes.front().first;
    m.height = m.pageSizes.front().second;
    m.pageSizes.erase(m.pageSizes.begin());
    if (m.width <= 0 || m.height <= 0) return false;
    return setUpPage();
}

bool setUpPage() {
    GsModule& m = gs();
    m.rowBytes = (m.width + 31) / 32 * 4;
    m.planeCount = m.options.tn ? tn_planeCount(m.options.colourMode) : 4;
    const int64_t perRow = int64_t(m.rowBytes) * (m.options.bySeparation ? 1 : m.planeCount);
    m.bandRows = int32_t(std::clamp<int64_t>(m.options.totalSize / perRow, 1, m.height));
    const int32_t rows = m.options.bySeparation ? m.height : m.bandRows;
    for (int32_t p = 0; p < 8; ++p)
        m.planes[p].assign(p < m.planeCount ? size_t(rows) * size_t(m.rowBytes) : 0, 0);
    if (m.options.tn) {
        m.tnRows.assign(size_t(m.bandRows) * size_t(m.width) * 4, 0);
        if (tn_beginPage(m.width, m.rowBytes, m.options.colourMode, m.options.noise) != 0)
            return false;
    }
    m.row.resize(bitDevice() ? (size_t(m.width) + 1) / 2 : size_t(m.width) * 4);
    m.rowFill = 0;
    m.rowsRead = m.bandTop = m.bandFill = 0;
    if (!m.options.bySeparation)
        for (int32_t p = 0; p < m.planeCount; ++p)
            m.header(m.width, m.height, 1, p);
    return true;
}

// One row of CMYK samples into the planes' bits.
bool takeRow() {
    GsModule& m = gs();
    if (m.options.tn) {
        std::memcpy(m.tnRows.data() + size_t(m.bandFill) * m.row.size(), m.row.data(),
                    m.row.size());
        ++m.bandFill;
    } else if (bitDevice()) {
        const int32_t at = m.options.bySeparation ? m.rowsRead : m.bandFill;
        const size_t n = m.row.size();
        const uint8_t* in = m.row.data();
        // Four input bytes are eight pixels: one byte of each plane.
        for (size_t i = 0, x = 0; i < n; i += 4, ++x) {
            uint32_t bits[4] = {};
            for (size_t j = 0; j < 4; ++j) {
                const uint8_t b = i + j < n ? in[i + j] : 0;
                const int shift = int(6 - 2 * j);
                for (int k = 0; k < 4; ++k)
                    bits[k] |= uint32_t(((b >> (4 + kNibbleBits[k])) & 1) << 1 |
                                        ((b >> kNibbleBits[k]) & 1))
                               << shift;
            }
            for (int k = 0; k < 4; ++k)
                m.planes[k][size_t(at) * size_t(m.rowBytes) + x] =
                    m.options.msbFirst ? uint8_t(bits[k]) : kReverse[bits[k]];
        }
        if (!m.options.bySeparation) ++m.bandFill;
    } else {
        const int32_t at = m.options.bySeparation ? m.rowsRead : m.bandFill;
        uint8_t* dst[4];
        for (int p = 0; p < 4; ++p)
            dst[p] = m.planes[p].data() + size_t(at) * size_t(m.rowBytes);
        // Eight pixels at a time: the top bit of each sample makes one bit of its plane.
        const uint8_t* px = m.row.data();
        for (int32_t x0 = 0; x0 < m.width; x0 += 8, px += 32) {
            const int32_t n = std::min(8, m.width - x0);
            uint32_t bits[4] = {};
            for (int32_t i = 0; i < n; ++i) {
                const uint8_t* p = px + 4 * i;
                const int shift = m.options.msbFirst ? 7 - i : i;
                for (int k = 0; k < 4; ++k)
                    bits[k] |= uint32_t(p[kPlaneSamples[k]] >> 7) << shift;
            }
            for (int k = 0; k < 4; ++k)
                dst[k][x0 >> 3] = uint8_t(bits[k]);
        }
        if (!m.options.bySeparation) ++m.bandFill;
    }
    ++m.rowsRead;
    if ((m.bandFill == m.bandRows || m.rowsRead == m.height) && !finishBand()) return false;
    if (m.rowsRead == m.height) {
        if (m.options.bySeparation) sendWhole(m.planes, size_t(m.planeCount), 0);
        resetRaster();
    }
    return true;
}

bool takeRaster(const uint8_t* data, size_t n) {
    GsModule& m = gs();
    while (n > 0 && !m.interrupted) {
        if (m.parse == Parse::Header && bitDevice()) {
            // The size comes on the other pipe; until then the raster waits.
            if (m.pageSizes.empty()) {
                m.held.append(reinterpret_cast<const char*>(data), n);
                return true;
            }
            if (!beginBitPage()) return false;
            m.parse = Parse::Rows;
            continue;
        }
        if (m.parse == Parse::Header) {
            m.headerText += char(*data++);
            --n;
            if (m.headerText.ends_with("ENDHDR\n")) {
                if (!beginPage()) return false;
                m.parse = Parse::Rows;
            } else if (m.headerText.size() > 4096) {
                return false;
            }
            continue;
        }
        const size_t take = std::min(n, m.row.size() - m.rowFill);
        std::memcpy(m.row.data() + m.rowFill, data, take);
        m.rowFill += take;
        data += take;
        n -= take;
        if (m.rowFill == m.row.size()) {
            m.rowFill = 0;
            if (!takeRow()) return false;
        }
    }
    return true;
}

// Reports the text before each mark, and whole lines of other text, skipping blank text; the
// marks are ours: the sync tokens and the sizes of the pages going out.
void takeText() {
    GsModule& m = gs();
    for (;;) {
        const size_t token = std::min(m.text.find(kToken), m.text.find(kPageMark));
        const size_t cut = token != std::string::npos ? token : m.text.rfind('\n');
        if (cut == std::string::npos) return;
        const std::string before = m.text.substr(0, token != std::string::npos ? token : cut + 1);
        if (before.find_first_not_of(" \r\n\t") != std::string::npos && m.output)
            m.output(before.data(), int32_t(before.size()));
        if (token == std::string::npos) {
            m.text.erase(0, cut + 1);
            return;
        }
        const size_t close = m.text.find("]%%\n", token);
        if (close == std::string::npos) {
            m.text.erase(0, token);
            return;
        }
        char* end = nullptr;
        const long first = std::strtol(m.text.c_str() + token + std::strlen(kToken), &end, 10);
        const long second = std::strtol(end, &end, 10);
        if (m.text.compare(token, std::strlen(kToken), kToken) == 0) {
            m.tokenSeen = int32_t(first);
            m.syncSize = {int32_t(second), int32_t(std::strtol(end, nullptr, 10))};
        } else if (bitDevice()) {
            m.pageSizes.push_back({int32_t(first), int32_t(second)});
        }
        m.text.erase(0, close + 4);
    }
}

// The separation device's pages written so far, each read whole and removed.
void takePsdPages() {
    GsModule& m = gs();
    for (;;) {
        const std::string path = m.psdPattern + std::to_string(m.psdPage) + ".psd";
        std::vector<uint8_t> page;
        if (!bytes::readFile(path, page)) return;
        ::unlink(path.c_str());
        ++m.psdPage;
        if (!takePsd(page.data(), page.size()) || m.psd.step != PsdReader::Fixed) {
            reportError("unreadable separations from the interpreter");
            m.psd = PsdReader{};
        }
    }
}

// Raster that waited for its page's size. Once the token is back, every page written before it
// is read; one still without its size mark had it taken by a job's own EndPage, and the device's
// size at the token is the page's.
void releaseHeld(bool tokenBack) {
    GsModule& m = gs();
    while (!m.held.empty() && !m.interrupted) {
        if (m.pageSizes.empty() && tokenBack) m.pageSizes.push_back(m.syncSize);
        if (m.pageSizes.empty()) return;
        const size_t before = m.held.size();
        std::string held;
        held.swap(m.held);
        if (!takeRaster(reinterpret_cast<const uint8_t*>(held.data()), held.size())) {
            reportError("unreadable raster from the interpreter");
            m.raster.reset();
            m.held.clear();
        }
        if (m.held.size() >= before) return;
    }
}

enum class Pump { Done, Died, Stalled, Interrupted };

// Moves bytes until the last token sent is back and no page is half read (or, with untilExit,
// until the child has closed its output).
Pump pump(bool untilExit) {
    GsModule& m = gs();
    std::vector<uint8_t> buffer(kReadRoom);
    uint32_t lastMove = clock_tickCount();
    for (;;) {
        if (m.interrupted) return Pump::Interrupted;
        releaseHeld(false);
        const bool outputOpen = m.out.valid() || m.raster.valid();
        const bool tokenBack = m.tokenSeen >= m.tokenSent && m.pendingAt >= m.pending.size();
        // The raster written before the token is in its pipe now, whether or not the last poll
        // saw it.
        if (!untilExit && tokenBack && m.raster.valid()) {
            while (!m.interrupted) {
                const ssize_t r = ::read(m.raster.get(), buffer.data(), buffer.size());
                if (r > 0 && takeRaster(buffer.data(), size_t(r))) continue;
                if (r > 0) reportError("unreadable raster from the interpreter");
                if (r >= 0 || (errno != EAGAIN && errno != EINTR)) m.raster.reset();
                if (r < 0 && errno == EINTR) continue;
                break;
            }
            releaseHeld(true);
        }
        const bool pageRead = m.parse == Parse::Header && m.psd.step == PsdReader::Fixed &&
                              m.psd.gathered.empty() && m.held.empty();
        if (untilExit ? !outputOpen : tokenBack && pageRead) return Pump::Done;
        if (!outputOpen) return Pump::Died;
        pollfd fds[4] = {{m.pendingAt < m.pending.size() ? m.in.get() : -1, POLLOUT, 0},
                         {m.out.get(), POLLIN, 0},
                         {m.err.get(), POLLIN, 0},
                         {m.raster.get(), POLLIN, 0}};
        const int ready = ::poll(fds, 4, 200);
        if (ready < 0 && errno != EINTR) return Pump::Died;
        if (ready <= 0) {
            if (clock_tickCount() - lastMove > uint32_t(m.stallLimitMs)) return Pump::Stalled;
            continue;
        }
        lastMove = clock_tickCount();
        if (fds[0].revents & (POLLOUT | POLLERR | POLLHUP)) {
            const size_t n = std::min<size_t>(m.pending.size() - m.pendingAt, 65536);
            const ssize_t w =
                ::send(m.in.get(), m.pending.data() + m.pendingAt, n, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (w > 0) {
                m.pendingAt += size_t(w);
                if (m.codeTick) m.codeTick();
            } else if (w < 0 && errno != EAGAIN && errno != EINTR) {
                m.pending.clear();
                m.pendingAt = 0;
            }
        }
        auto drain = [&](UniqueFd& fd, short revents, auto take) {
            if (!(revents & (POLLIN | POLLHUP | POLLERR))) return;
            const ssize_t r = ::read(fd.get(), buffer.data(), buffer.size());
            if (r > 0)
                take(size_t(r));
            else if (r == 0 || (errno != EAGAIN && errno != EINTR))
                fd.reset();
        };
        drain(m.out, fds[1].revents, [&](size_t n) {
            m.text.append(reinterpret_cast<const char*>(buffer.data()), n);
            takeText();
        });
        drain(m.err, fds[2].revents, [&](size_t n) {
            reportError(std::string(reinterpret_cast<const char*>(buffer.data()), n));
        });
        drain(m.raster, fds[3].revents, [&](size_t n) {
            if (!takeRaster(buffer.data(), n)) {
                reportError("unreadable raster from the interpreter");
                m.raster.reset();
            }
        });
    }
}

// Waits for the last token; a child that ended or hung is reported and gone.
int32_t settle() {
    GsModule& m = gs();
    const Pump p = pump(false);
    if (p == Pump::Done) {
        if (m.spotDevice) takePsdPages();
        return 0;
    }
    if (p == Pump::Interrupted) {
        stopChild();
        return 0;
    }
    int status = 0;
    if (p == Pump::Stalled) ::kill(-m.pid, SIGKILL);
    if (m.pid > 0 && ::waitpid(m.pid, &status, 0) == m.pid) m.pid = -1;
    if (p == Pump::Stalled)
        reportError("The interpreter did not answer and was ended.");
    else if (WIFSIGNALED(status))
        reportError(num_format("The interpreter ended with signal %d.", WTERMSIG(status)));
    else
        reportError(num_format("The interpreter ended with status %d.", WEXITSTATUS(status)));
    stopChild();
    m.dead = true;
    return -1;
}

void queue(const std::string& bytes) {
    GsModule& m = gs();
    if (m.pendingAt == m.pending.size()) {
        m.pending.clear();
        m.pendingAt = 0;
    }
    m.pending += bytes;
}

// Gives the child what it takes now, without waiting.
void offer() {
    GsModule& m = gs();
    while (m.in.valid() && m.pendingAt < m.pending.size()) {
        const ssize_t w = ::send(m.in.get(), m.pending.data() + m.pendingAt,
                                 m.pending.size() - m.pendingAt, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (w <= 0) return;
        m.pendingAt += size_t(w);
        if (m.codeTick) m.codeTick();
    }
}

int32_t sync() {
    GsModule& m = gs();
    m.pageInput.clear();
    m.pageInputLost = false;
    queue(syncLine(++m.tokenSent));
    return settle();
}

// With colour management on, every object reaches CMYK through the job's profiles: the vector
// profiles of RGB and CMYK (else the default ones) into the output profile, perceptual with
// black-point compensation as the colour library builds its links.
std::vector<std::string> colourArgs() {
    const JobContext* job = rip_job();
    if (!job || !(job->calibration.flags & CAL_FLAG_COLOUR_MANAGEMENT)) return {};
    const std::string root = job->profilePath;
    auto profile = [&](const std::string& name, const char* folder, const char* fallback) {
        return name.empty() ? root + "/DefaultProfiles/" + fallback
                            : root + "/" + folder + "/" + name;
    };
    const CalibrationRecord& c = job->calibration;
    const bool rgb = c.flags & CAL_FLAG_RGB_ICC_VECTOR, cmyk = c.flags & CAL_FLAG_CMYK_ICC_VECTOR;
    return {"-sOutputICCProfile=" + profile(c.outputProfile, "OutputProfiles", "CMYK-Default.ICC"),
            "-sDefaultRGBProfile=" +
                profile(rgb ? c.rgbIccVector : "", "InputProfiles", "RGB-Default.ICC"),
            "-sDefaultCMYKProfile=" +
                profile(cmyk ? c.cmykIccVector : "", "InputProfiles", "CMYK-Default.ICC"),
            "-sDefaultGrayProfile=" + root + "/DefaultProfiles/Gray-Default.ICC",
            "-dRenderIntent=0",
            "-dBlackPtComp=1"};
}

int32_t startChild() {
    GsModule& m = gs();
    stopChild();
    m.dead = m.interrupted = m.restart = false;
    m.tokenSent = m.tokenSeen = 0;
    int inPair[2], outPipe[2], errPipe[2], rasterPipe[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, inPair) != 0) return -1;
    UniqueFd childIn(highFd(inPair[1]));
    m.in.reset(highFd(inPair[0]));
    if (::pipe2(outPipe, O_CLOEXEC) != 0) return -1;
    UniqueFd childOut(highFd(outPipe[1]));
    m.out.reset(highFd(outPipe[0]));
    if (::pipe2(errPipe, O_CLOEXEC) != 0) return -1;
    UniqueFd childErr(highFd(errPipe[1]));
    m.err.reset(highFd(errPipe[0]));
    if (::pipe2(rasterPipe, O_CLOEXEC) != 0) return -1;
    // Room for a good part of a band, so that the child renders on while the bands are cut.
    ::fcntl(rasterPipe[0], F_SETPIPE_SZ, 1 << 20);
    UniqueFd childRaster(highFd(rasterPipe[1]));
    m.raster.reset(highFd(rasterPipe[0]));
    for (const UniqueFd* fd : {&m.in, &m.out, &m.err, &m.raster})
        setNonBlocking(fd->get());

    std::vector<std::string> args = {m.program,
                                     "-q",
                                     "-dSAFER",
                                     "-dNOPAUSE",
                                     "-dNOPROMPT",
                                     m.spotDevice   ? "-sDEVICE=psdcmyk"
                                     : m.options.tn ? "-sDEVICE=pamcmyk32"
                                                    : "-sDEVICE=bitcmyk",
                                     "-r" + std::to_string(m.options.dpi),
                                     "-sOutputFile=/dev/fd/3"};
    // That device seeks in its file: each page goes to a file of its own, read once whole.
    static int32_t children = 0;
    m.psdPattern = m.tempDir + num_format("/kalsep-%d-%d-", int(::getpid()), int(++children));
    m.psdPage = 1;
    if (m.spotDevice) args.back() = "-sOutputFile=" + m.psdPattern + "%d.psd";
    m.colourArgs = colourArgs();
    args.insert(args.end(), m.colourArgs.begin(), m.colourArgs.end());
    for (const std::string& dir : m.readDirs)
        args.push_back("--permit-file-read=" + dir + "/");
    // Ghostscript lets a job delete files in its temporary folder: that folder is a fresh one
    // of the child's, so that a job cannot reach the program's own temporary files.
    std::string childTemp = (m.tempDir.empty() ? std::string("/tmp") : m.tempDir) + "/gs-XXXXXX";
    if (!::mkdtemp(childTemp.data())) {
        stopChild();
        return -1;
    }
    m.childTemp = childTemp;
    std::vector<std::string> env = {"TMPDIR=" + childTemp};
    std::vector<char*> argv, envp;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, childIn.get(), 0);
    posix_spawn_file_actions_adddup2(&fa, childOut.get(), 1);
    posix_spawn_file_actions_adddup2(&fa, childErr.get(), 2);
    posix_spawn_file_actions_adddup2(&fa, childRaster.get(), 3);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGINT);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(
        &attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, m.program.c_str(), &fa, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);
    // Only the child holds its ends, so that its exit closes them.
    for (UniqueFd* fd : {&childIn, &childOut, &childErr, &childRaster})
        fd->reset();
    if (rc != 0) {
        stopChild();
        return -1;
    }
    m.pid = pid;
    queue(prologue());
    const int32_t saved = m.stallLimitMs;
    m.stallLimitMs = std::min(saved, kStartLimitMs);
    const int32_t r = sync();
    m.stallLimitMs = saved;
    return r;
}

// Where the resource text lets the interpreter read: the folders after "+", the temporary
// folder after "=".
void takeResources(const char* resources) {
    GsModule& m = gs();
    m.readDirs.clear();
    m.tempDir.clear();
    std::string_view rest = resources ? resources : "";
    while (!rest.empty()) {
        const size_t end = rest.find(';');
        const std::string_view item = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        const size_t plus = item.find('+'), eq = item.find('=');
        if (item.starts_with("%temp%="))
            m.tempDir = std::string(item.substr(eq + 1));
        else if (plus != std::string_view::npos)
            m.readDirs.emplace_back(item.substr(plus + 1));
    }
    while (m.tempDir.size() > 1 && m.tempDir.ends_with('/'))
        m.tempDir.pop_back();
    if (!m.tempDir.empty()) m.readDirs.push_back(m.tempDir);
    if (const JobContext* job = rip_job(); job && *job->profilePath)
        m.readDirs.emplace_back(job->profilePath);
}

int32_t gsLoad() {
    GsModule& m = gs();
    ServiceSettingsBlock b;
    pf_settingsOpen(&b, RIP_NAME);
    char program[RIP_PATH_ROOM] = {};
    pf_settingsGetString(&b, "RIP_INTERPRETER", program, sizeof program);
    m.program = *program ? program : kDefaultProgram;
    struct stat st {};
    if (::stat(m.program.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        ::access(m.program.c_str(), X_OK) != 0)
        return -1;
    m.options = RasterOptions{};
    m.spotDevice = false;
    tn_keepLoaded();
    return 0;
}

void gsUnload() {
    stopChild();
    tn_close();
}

int32_t gsStartup(const char*, const char*, const char* resources) {
    takeResources(resources);
    return startChild() == 0 ? 0 : -1;
}

int32_t gsFinish() {
    GsModule& m = gs();
    if (m.pid <= 0) return 0;
    // The job's last line has asked it to quit; what it still writes is taken.
    const Pump p = pump(false);
    m.in.reset();
    if (p == Pump::Done) {
        const int32_t saved = m.stallLimitMs;
        m.stallLimitMs = kQuitLimitMs;
        pump(true);
        m.stallLimitMs = saved;
    }
    stopChild();
    return 0;
}

int32_t gsCallbacks(InterpTextCallback output, InterpTextCallback error, InterpTickCallback code,
                    InterpTickCallback render, InterpHeaderCallback header,
                    InterpBitsCallback bits) {
    GsModule& m = gs();
    m.output = output;
    m.error = error;
    m.codeTick = code;
    m.renderTick = render;
    m.header = header;
    m.bits = bits;
    return output && error && header && bits ? 0 : -1;
}

// "showpage" alone, or ending a line: the page renders and its raster is waited for.
bool endsWithShowpage(std::string_view s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' '))
        s.remove_suffix(1);
    if (!s.ends_with("showpage")) return false;
    s.remove_suffix(8);
    return s.empty() || s.back() == ' ' || s.back() == '\n' || s.back() == '\t';
}

int32_t gsInput(const char* data, int32_t length) {
    GsModule& m = gs();
    if (m.dead) return -1;
    if (m.restart || m.pid <= 0)
        if (startChild() != 0) return -1;
    std::string bytes(data, size_t(length));
    // The job's files in the temporary folder are ours.
    for (size_t at = bytes.find("(%temp%/"); at != std::string::npos;
         at = bytes.find("(%temp%/", at + 1))
        bytes.replace(at + 1, 6, m.tempDir);
    if (!m.pageInputLost && m.pageInput.size() + bytes.size() <= kReplayRoom) {
        m.pageInput += bytes;
    } else {
        m.pageInput.clear();
        m.pageInputLost = true;
    }
    // Spot colours need the separation device: the page starts again on it.
    if (!m.spotDevice && bytes.find("/SeparationColorNames") != std::string::npos) {
        if (m.pageInputLost) {
            reportError("The page is too long to be separated into its spot colours.");
            return -1;
        }
        const std::string replay = m.pageInput;
        m.spotDevice = true;
        if (startChild() != 0) return -1;
        m.pageInput = replay;
        queue(replay);
    } else {
        queue(bytes);
    }
    if (endsWithShowpage(bytes)) return sync();
    // Long input goes on while the child reads; the rest waits for the next call.
    if (m.pending.size() - m.pendingAt > kReadRoom) return settle();
    offer();
    return 0;
}

int32_t gsEof() {
    GsModule& m = gs();
    // Ended by the interrupt: nothing to wait for, the next input starts anew.
    if (m.interrupted) {
        stopChild();
        return 0;
    }
    if (m.dead) {
        m.dead = false;
        m.restart = true;
        return -1;
    }
    if (m.pid <= 0) return 0;
    return sync();
}

// Called from a callback inside the poll loop too: the group ends now, the loop lets go.
int32_t gsInterrupt(int32_t) {
    GsModule& m = gs();
    if (m.pid > 0) ::kill(-m.pid, SIGKILL);
    m.interrupted = true;
    m.restart = true;
    return 0;
}

int32_t gsSetRaster(const char* options) {
    GsModule& m = gs();
    RasterOptions o;
    if (!parseOptions(options, &o)) return GS_E_OPTIONS;
    if (o.tn) {
        const int32_t r = tn_open(o.settingsFile, o.iniName, m.tempDir);
        if (r == TN_E_SETTINGS) reportError("The settings file must lie in the temporary folder.");
        if (r == TN_E_LIBRARY) reportError("The colour library cannot be loaded.");
        if (r != 0) return r;
    }
    if (o == m.options && m.pid > 0 && !m.spotDevice && colourArgs() == m.colourArgs) return 0;
    m.options = o;
    m.spotDevice = false;
    return startChild() == 0 ? 0 : -1;
}

constexpr InterpreterBackend kBackend = {gsLoad,  gsUnload, gsStartup,   gsFinish,   gsCallbacks,
                                         gsInput, gsEof,    gsInterrupt, gsSetRaster};

}  // namespace

const InterpreterBackend* gs_backend() {
    return &kBackend;
}

pid_t gs_childPid() {
    return gs().pid;
}

void gs_setStallLimit(int32_t ms) {
    gs().stallLimitMs = ms;
}

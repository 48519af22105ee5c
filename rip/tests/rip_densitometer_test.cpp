// The densitometers: their rows and saved serial settings, the lines the four instruments send,
// their serial line on a pty peer with its full line buffer, and the linearisation table computed
// from a measurement.
#include <sys/ioctl.h>

#include <array>
#include <clocale>
#include <string>
#include <vector>

#include "job_host.h"
#include "pty_peer.h"
#include "rip/rip_densitometer.h"

namespace {

class DensitometerTest : public riptest::JobTest {
  protected:
    void SetUp() override {
        JobTest::SetUp();
        start();
    }
};

TEST_F(DensitometerTest, RowsWithTheirNamesTerminatorsAndDefaults) {
    struct Row {
        const char* name;
        char terminator;
        int32_t baud;
        bool instrument;
    };
    // Terminators are character codes: 13 is carriage return, 11 is vertical tab. The baud column
    // holds an index into the dialog's rates, not a rate.
    const Row rows[] = {{"no Densitometer", 0, 0, false},
                        {"MacBeth", 13, 2, true},
                        {"Techkon", 11, 6, true},
                        {"Gretag", 13, 2, true},
                        {"X-Rite", 13, 2, true}};
    ASSERT_EQ(dens_countRows(), 5);
    EXPECT_EQ(job_->densitometerCount, 5);
    for (int32_t i = 0; i < 5; ++i) {
        const DensitometerRecord* r = dens_record(i);
        ASSERT_NE(r, nullptr);
        EXPECT_STREQ(r->name, rows[i].name);
        EXPECT_EQ(r->terminator, rows[i].terminator) << i;
        EXPECT_EQ(r->interfaceHook != nullptr, rows[i].instrument) << i;
        EXPECT_EQ(r->parseLine != nullptr, rows[i].instrument) << i;
        // Only row 0 answers 1 to DENS_CREATE; the instrument rows answer 0.
        EXPECT_EQ(dens_table[i](DENS_CREATE), i == 0 ? 1 : 0);
        if (!rows[i].instrument) continue;
        // Nothing saved: the defaults.
        const PortSettings& p = r->port;
        EXPECT_EQ(p.comIndex, 0);
        EXPECT_EQ(p.baudIndex, rows[i].baud) << i;
        EXPECT_EQ(p.dataBitsIndex, 3);
        EXPECT_EQ(p.stopBitsIndex, 0);
        EXPECT_EQ(p.parityIndex, 0);
        EXPECT_EQ(p.hardwareHandshake, 0);
        EXPECT_EQ(p.xonChar, 19);
        EXPECT_EQ(p.xoffChar, 17);
    }
    // One past the last row gives null, so callers can probe an index without knowing the count.
    EXPECT_EQ(dens_record(5), nullptr);
}

// Saves values that differ from the defaults, wipes the record and loads it again, so a value that
// comes back can only have come from the saved keys.
TEST_F(DensitometerTest, SettingsAreWrittenInTheirOrderAndReadBack) {
    DensitometerRecord* r = dens_record(DENS_MACBETH);
    r->port.baudIndex = 0;
    r->port.stopBitsIndex = 1;
    r->port.comIndex = 2;
    r->port.hardwareHandshake = 1;
    r->port.ctsHandshake = 1;
    // Cleared so that the list holds nothing but what saveSettings writes; the comparison below is
    // on the exact keys and their order.
    host_.keysSet.clear();
    r->saveSettings(r->name, r);
    const std::vector<std::string> order = {
        "MacBeth/BAUDRATE",     "MacBeth/STOPBITS", "MacBeth/DATABITS",
        "MacBeth/PARITY",       "MacBeth/PORT",     "MacBeth/HARDPROT",
        "MacBeth/HARDPROTTYPE", "MacBeth/XONCHAR",  "MacBeth/XOFFCHAR"};
    EXPECT_EQ(host_.keysSet, order);
    // 300 baud is kept since the characters were saved with it.
    r->port = PortSettings{};
    r->loadSettings(r->name, r);
    EXPECT_EQ(r->port.baudIndex, 0);
    EXPECT_EQ(r->port.stopBitsIndex, 1);
    EXPECT_EQ(r->port.comIndex, 2);
    EXPECT_EQ(r->port.ctsHandshake, 1);
    EXPECT_EQ(r->port.xonChar, 19);
    // All three 0: taken as nothing saved.
    host_.numbers[{"MacBeth", "XONCHAR"}] = 0;
    // The baud index was already saved as 0, so zeroing both characters makes all three 0. The
    // load then drops the other saved values too: port 2 becomes 0 and baud returns to index 2.
    host_.numbers[{"MacBeth", "XOFFCHAR"}] = 0;
    r->loadSettings(r->name, r);
    EXPECT_EQ(r->port.baudIndex, 2);
    EXPECT_EQ(r->port.comIndex, 0);
    EXPECT_EQ(r->port.xoffChar, 17);
}

// The instrument's "Interface..." is the host's serial settings dialog on its line; "no
// Densitometer" has none.
TEST_F(DensitometerTest, InterfaceIsTheHostsSerialDialog) {
    std::vector<std::string> titles;
    // Stands in for the user: it notes the title, picks another baud rate and answers 1 for
    // accepted.
    host_.onPortDialog = [&](SvcPortRecord* r) {
        titles.push_back(r->title);
        EXPECT_EQ(r->kinds, 0);
        r->port->baudIndex = 8;
        return 1;
    };
    EXPECT_EQ(dens_interfaceDialog(DENS_NONE), 0);
    EXPECT_EQ(dens_interfaceDialog(DENS_GRETAG), 1);
    // A single title shows that the call for DENS_NONE returned 0 without opening a dialog.
    EXPECT_EQ(titles, std::vector<std::string>{"Gretag"});
    // The dialog's choice lands in the row's own settings, with no copying back by the caller.
    EXPECT_EQ(dens_record(DENS_GRETAG)->port.baudIndex, 8);
}

// Feeds each line to its row's parser and compares the value only when the line is accepted. Inks
// count from 0 as cyan, magenta, yellow, black.
TEST_F(DensitometerTest, LinesOfTheFourInstruments) {
    // 28 characters and CR: the MacBeth's inks stand 7 characters apart from character 1.
    const std::string macbeth = " 0.123  1.456  -0.789 2.000 \r";
    // The inks start at 1 + 7 * ink, so at characters 1, 8, 15 and 22; a minus sign takes the
    // first place of its field, as in the third value.
    ASSERT_EQ(macbeth.size(), 29u);
    struct Case {
        int32_t row;
        std::string line;
        int32_t ink;
        int16_t accepted;
        double value;
    };
    // The refused cases each break one thing: a MacBeth line one character short, a Techkon line
    // with another leading digit or no line feed, a Gretag or X-Rite line without the letter of
    // the wanted ink. Letters B and V both stand for ink 3, and "Y-1.255" reads as -1.25, without
    // its third decimal.
    const Case cases[] = {
        {DENS_MACBETH, macbeth, 0, 1, 0.123},
        {DENS_MACBETH, macbeth, 1, 1, 1.456},
        {DENS_MACBETH, macbeth, 2, 1, -0.789},
        {DENS_MACBETH, macbeth, 3, 1, 2.0},
        {DENS_MACBETH, macbeth.substr(1), 0, 0, 0},
        {DENS_TECHKON, "\n1 1.23 0.45 0.67 1.89\v", 0, 1, 1.23},
        {DENS_TECHKON, "\n1 1.23 0.45 0.67 1.89\v", 3, 1, 1.89},
        {DENS_TECHKON, "\n2 1.23 0.45 0.67 1.89\v", 0, 0, 0},
        {DENS_TECHKON, "1 1.23 0.45 0.67 1.89\v", 0, 0, 0},
        {DENS_GRETAG, "D B 1.42 C 0.31\r", 3, 1, 1.42},
        {DENS_GRETAG, "D B 1.42 C 0.31\r", 0, 1, 0.31},
        {DENS_GRETAG, "D B 1.42\r", 1, 0, 0},
        {DENS_XRITE, "V 1.61 \r", 3, 1, 1.61},
        {DENS_XRITE, "V 1.61 \r", 2, 0, 0},
        {DENS_XRITE, "Y-1.255\r", 2, 1, -1.25},
        // The number ends where a character does not belong to it.
        {DENS_XRITE, "C 1,25\r", 0, 1, 1.0},
    };
    // Read as with a point whatever the locale says.
    const std::string was = std::setlocale(LC_NUMERIC, nullptr);
    // German writes a decimal comma, so a locale-dependent parse would stop at the point and read
    // 1.42 as 1. The old locale's name was copied into a string first, because a later setlocale
    // call may overwrite what the earlier one returned.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    for (const Case& c : cases) {
        const DensitometerRecord* r = dens_record(c.row);
        double value = -99;
        EXPECT_EQ(r->parseLine(c.line.c_str(), c.ink, &value), c.accepted) << r->name << c.line;
        if (c.accepted) {
            EXPECT_DOUBLE_EQ(value, c.value) << r->name << c.line;
        }
    }
    std::setlocale(LC_NUMERIC, was.c_str());
}

TEST_F(DensitometerTest, LineIsSetAndAFullBufferIsPurged) {
    kaltest::PtyPeer peer([] { return uint64_t(0); });
    ASSERT_TRUE(peer.ok());
    // The host's setting for COM2 names the pty, and comIndex 1 below selects COM2, as the index
    // counts from 0.
    host_.texts[{"Kalvio/Windows", "PORT_COM2"}] = peer.path();
    DensitometerRecord* r = dens_record(DENS_MACBETH);
    r->port.comIndex = 1;
    r->port.stopBitsIndex = 1;
    ComPort* port = com_open(&r->port, 2, 2, nullptr);
    ASSERT_NE(port, nullptr);
    const termios2 t = peer.line();
    EXPECT_EQ(t.c_cflag & CSIZE, tcflag_t(CS8));
    EXPECT_NE(t.c_cflag & CSTOPB, 0u);  // 1.5 stop bits as 2
    EXPECT_EQ(t.c_cflag & PARENB, 0u);
    EXPECT_NE(t.c_iflag & IXON, 0u);
    EXPECT_NE(t.c_iflag & IXOFF, 0u);
    EXPECT_EQ(t.c_cc[VSTART], 19);
    EXPECT_EQ(t.c_cc[VSTOP], 17);
    // A second measurement cannot have the line meanwhile.
    EXPECT_EQ(com_open(&r->port, 2, 2, nullptr), nullptr);

    // The module is filled in by hand, as a running measurement would have it, so that
    // dens_readLine can be called directly on the open port.
    DensModule& m = dens_module();
    char buffer[DENS_LINE_ROOM + 1];
    m.port = port;
    m.line = buffer;
    m.lineFill = 0;
    m.instrument = r;
    // No terminator is sent, so the characters stay in the buffer as an unfinished line.
    ASSERT_TRUE(peer.send(std::string(1000, 'x')));
    dens_readLine();
    EXPECT_EQ(m.lineFill, 1000u);
    // With 40 more the unfinished line would come to 1040 characters; instead of going on filling,
    // the read drops everything and starts again from 0.
    ASSERT_TRUE(peer.send(std::string(40, 'y')));
    dens_readLine();
    EXPECT_EQ(m.lineFill, 0u);
    int waiting = -1;
    // FIONREAD counts the bytes still unread on the line. Zero shows that the purge covers the
    // port's own queue as well as the buffer.
    ASSERT_EQ(::ioctl(port->handle, FIONREAD, &waiting), 0);
    EXPECT_EQ(waiting, 0);
    // Resets all but the block, so the module no longer points at the local buffer or at the port
    // about to be closed.
    m = DensModule{m.block};
    com_close(port);

    // Hardware handshake: output held by CTS, whichever line the settings name.
    r->port.hardwareHandshake = 1;
    r->port.ctsHandshake = 0;
    port = com_open(&r->port, 2, 2, nullptr);
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(peer.line().c_iflag & IXON, 0u);
    EXPECT_NE(peer.line().c_cflag & CRTSCTS, 0u);
    com_close(port);
}

TEST_F(DensitometerTest, TableFromTheDensities) {
    MeasureRecord measure{};
    // Cyan, magenta and yellow are ticked, black is not.
    measure.checked = {1, 1, 1, 0};
    measure.density[0] = {0.050, 0.094, 0.143, 0.199, 0.263, 0.338,
                          0.428, 0.542, 0.697, 0.941, 1.550, 1.550};
    // Magenta: its full ink as dense as its paper.
    measure.density[1].fill(0.3);
    // Yellow on a row with a flat segment.
    measure.density[2] = measure.density[0];
    CalibrationRecord cal;
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k <= 10; ++k)
            cal.density[size_t(i)][size_t(k)] = int16_t(10 * k);
    // Same densities as cyan, but the present values stand still at 50 between the patches of 50
    // and 60 %, where interpolating by the difference of the values would divide by zero.
    cal.density[2] = {0, 10, 20, 30, 40, 50, 50, 70, 80, 90, 100};
    const CalibrationRecord before = cal;
    dens_computeTable(measure, &cal);
    const std::array<int16_t, 11> cyan = {0, 14, 27, 39, 51, 62, 72, 81, 89, 95, 100};
    for (int k = 0; k < 10; ++k)
        EXPECT_EQ(cal.density[0][size_t(k)], cyan[size_t(k)]) << k * 10 << " %";
    // Magenta has no density range to scale by and black was not ticked, so both rows must come
    // out untouched.
    EXPECT_EQ(cal.density[1], before.density[1]);
    EXPECT_EQ(cal.density[3], before.density[3]);
    // 40 % falls between the patches of 50 and 60 %, whose values are both 50.
    EXPECT_EQ(cal.density[2][4], 50);
    // Away from the flat segment yellow gets the same 14 as cyan, having the same densities.
    EXPECT_EQ(cal.density[2][1], 14);
}

}  // namespace

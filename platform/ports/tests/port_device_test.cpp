// The devices behind the numbered ports: the stored override when it is an absolute path, else
// the system's own node.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/ports/port_device.h"

namespace {

// Each case goes through an in-memory table of overrides, so the answers don't depend on any
// settings of the machine. The stored "lp9" is not an absolute path, so the first parallel port
// still gets /dev/lp0.
TEST(PortDevice, OverrideOrDefaultDevice) {
    const std::map<std::string, std::string> stored = {
        {"PORT_COM2", "/dev/ttyUSB0"}, {"PORT_LPT1", "lp9"}, {"PORT_LPT3", "/tmp/queue"}};
    // An empty string stands for a key that is not stored, and the port then falls back to the
    // system's node.
    auto lookup = [&](const char* key) {
        auto it = stored.find(key);
        return it == stored.end() ? std::string() : it->second;
    };
    struct Case {
        int32_t kind, index;
        int answer;
        const char* path;
    };
    // Indexes count from 0 but the keys from 1: serial index 1 looks up PORT_COM2 and finds
    // /dev/ttyUSB0. A negative index or an unknown kind is refused with -1.
    const Case cases[] = {
        {PORTDEV_SERIAL, 0, 0, "/dev/ttyS0"},
        {PORTDEV_SERIAL, 1, 0, "/dev/ttyUSB0"},
        {PORTDEV_PARALLEL, 0, 0, "/dev/lp0"},
        {PORTDEV_PARALLEL, 2, 0, "/tmp/queue"},
        {PORTDEV_PARALLEL, 1, 0, "/dev/lp1"},
        {PORTDEV_PARALLEL, -1, -1, ""},
        {3, 0, -1, ""},
    };
    for (const Case& c : cases) {
        char out[64] = "";
        EXPECT_EQ(portdev_devicePath(c.kind, c.index, lookup, out, sizeof out), c.answer)
            << c.kind << " " << c.index;
        if (c.answer == 0) {
            EXPECT_STREQ(out, c.path) << c.kind << " " << c.index;
        }
    }
    // "/dev/ttyUSB0" needs 13 bytes with its end mark, so 8 bytes must give a failure and not a
    // cut path, which would name another device.
    char small[8];
    EXPECT_EQ(portdev_devicePath(PORTDEV_SERIAL, 1, lookup, small, sizeof small), -1);
    EXPECT_EQ(portdev_key(PORTDEV_PARALLEL, 2), "PORT_LPT3");
    EXPECT_EQ(portdev_key(PORTDEV_SERIAL, -1), "");
}

}  // namespace

namespace {

TEST(PortDevice, LineOfTheRecordsIndexes) {
    PortSettings p;
    p.baudIndex = 10;
    p.dataBitsIndex = 2;
    p.stopBitsIndex = 1;
    p.parityIndex = 2;
    p.xonChar = 19;
    p.xoffChar = 17;
    PortLineSetup s{};
    EXPECT_EQ(portdev_lineSetup(p, &s), 1);  // 1.5 stop bits go as 2
    EXPECT_EQ(s.baud, 38400);
    EXPECT_EQ(s.dataBits, 7);
    EXPECT_EQ(s.stopBits, 2);
    EXPECT_EQ(s.parity, 2);
    EXPECT_TRUE(s.xonXoff);
    EXPECT_FALSE(s.rtsCts);
    EXPECT_EQ(s.xonChar, 19);
    EXPECT_EQ(s.xoffChar, 17);
    // One stop bit can be set exactly, so the answer drops from 1 (adjusted) to 0. The two
    // handshake fields switch the line from XON/XOFF to RTS/CTS.
    p.stopBitsIndex = 0;
    p.hardwareHandshake = 1;
    p.ctsHandshake = 1;
    EXPECT_EQ(portdev_lineSetup(p, &s), 0);
    EXPECT_EQ(s.stopBits, 1);
    EXPECT_TRUE(s.rtsCts);
    EXPECT_FALSE(s.xonXoff);
    // Pointers to members put the same bad values into one index at a time. The copy q keeps the
    // other fields valid, so the refusal can only come from the field under test.
    for (auto bad : {&PortSettings::baudIndex, &PortSettings::dataBitsIndex,
                     &PortSettings::stopBitsIndex, &PortSettings::parityIndex}) {
        PortSettings q = p;
        q.*bad = 13;
        EXPECT_EQ(portdev_lineSetup(q, &s), -1);
        q.*bad = -1;
        EXPECT_EQ(portdev_lineSetup(q, &s), -1);
    }
}

}  // namespace

// Parallel and named ports: devices, FIFOs and files, print queues, and the port-name map.
#include <cups/cups.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "core/settings_access.h"
#include "core/system.h"
#include "kal_test.h"
#include "output/output_report.h"
#include "output/port.h"
#include "platform/text.h"
#include "platform/unique_fd.h"
#include "port_doubles.h"
#include "port_fixture.h"
#include "private_cupsd.h"

// Drives the port code on targets that are not serial lines: plain files, FIFOs, a file in place
// of a parallel device, and a CUPS queue on a private server. The tests put a target into port_ by
// name or by port number, open it, write, and compare what arrived at the far end. For files and
// FIFOs the bytes go out during port_write; for a print queue they are spooled, and the job is
// handed over by port_close, which is also where a dead spooler shows.
extern char** environ;

namespace {

namespace fs = std::filesystem;

class NamedPortTest : public PortTest {
  protected:
    void SetUp() override {
        PortTest::SetUp();
        stopAfterAnHour(system_.clock);
        port_module().system = &system_.system;
        port_.kind = PORT_KIND_NAMED;
    }
    void name(const std::string& text) { text_copy(port_.portName, sizeof port_.portName, text); }

    kaltest::ClockedSystem system_;
    PortSettings port_;
};

// The reader is opened before the port, because a FIFO without a reader is refused. 200000 bytes
// are more than a Linux pipe holds by default (65536), so the port has to wait for onWait to empty
// it.
TEST_F(NamedPortTest, AFifoReceivesTheDataInPiecesOfAtMost1024Bytes) {
    std::string fifo = dir() + "/plotter.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    UniqueFd reader(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    ASSERT_TRUE(reader.valid());
    std::string got;
    int waits = 0;
    // The device reads while the port waits for room in the FIFO.
    system_.onWait = [&] {
        ++waits;
        char buf[8192];
        ssize_t n;
        while ((n = ::read(reader.get(), buf, sizeof buf)) > 0)
            got.append(buf, size_t(n));
    };
    name(fifo);
    ASSERT_EQ(port_open(&port_, 20, 450), PORT_OK);
    std::string data;
    // The pattern repeats every 251 bytes, which does not divide 1024, so a lost or swapped piece
    // shows up in the comparison.
    for (int i = 0; i < 200000; ++i)
        data += char(i * 7 % 251);
    EXPECT_EQ(port_write(&port_, data.data(), int32_t(data.size())), int32_t(data.size()));
    // Fetches what is still in the FIFO after the last write. This call counts as a wait too, so
    // the check for more than 1 proves at least one real wait.
    system_.onWait();
    EXPECT_EQ(got, data);
    size_t sum = 0;
    for (size_t n : system_.writes) {
        EXPECT_LE(n, 1024u);
        sum += n;
    }
    EXPECT_EQ(sum, data.size());
    EXPECT_GT(waits, 1);  // the FIFO was full in between
    port_close(&port_);
    EXPECT_EQ(port_.handle, -1);
}

TEST_F(NamedPortTest, ANamedPortOpensOnlyWhatIsThere) {
    std::string file = dir() + "/job.plt";
    // Longer than the new job, so a tail of the old text would remain if the open did not truncate
    // the file.
    std::ofstream(file) << "an older and longer job";
    name(file);
    ASSERT_EQ(port_open(&port_, 20, 450), PORT_OK);
    EXPECT_EQ(port_write(&port_, "IN;", 0), 3);
    port_close(&port_);
    EXPECT_EQ(kaltest::readFile(file), "IN;");

    std::string fifo = dir() + "/unread.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        const char* what;
        int32_t kind;
        std::string name;
    };
    // The last row names the file that opened a moment ago, so the kind alone makes it fail. A
    // name that is no path is taken as a print queue.
    const Case cases[] = {
        {"missing file", PORT_KIND_NAMED, dir() + "/missing.plt"},
        {"FIFO nobody reads", PORT_KIND_NAMED, fifo},
        {"empty name", PORT_KIND_NAMED, ""},
        {"unknown print queue", PORT_KIND_NAMED, "kal-no-such-queue"},
        {"kind 2", 2, file},
    };
    for (const Case& c : cases) {
        port_.kind = c.kind;
        name(c.name);
        EXPECT_EQ(port_open(&port_, 20, 450), PORT_ERR_FILE) << c.what;
        EXPECT_EQ(port_.handle, -1) << c.what;
    }
    EXPECT_FALSE(fs::exists(dir() + "/missing.plt"));
}

// A parallel port cuts at 128 bytes, so 300 go as 128 + 128 + 44. Reads return at once with
// nothing, the clock still at 0, and the line buffer is emptied even so.
TEST_F(NamedPortTest, AParallelPortWritesIn128BytePiecesAndReadsNothing) {
    std::string device = dir() + "/lp";
    std::ofstream(device) << "";
    ASSERT_EQ(port_setDevicePath(PORT_KIND_PARALLEL, 1, device.c_str()), 0);
    port_.kind = PORT_KIND_PARALLEL;
    port_.lptIndex = 1;
    ASSERT_EQ(port_open(&port_, 20, 450), PORT_OK);
    std::string data(300, 'P');
    EXPECT_EQ(port_write(&port_, data.data(), 300), 300);
    EXPECT_EQ(system_.writes, (std::vector<size_t>{128, 128, 44}));
    uint8_t b = 0;
    char line[8] = "x";
    EXPECT_EQ(port_readByte(&port_, &b), 0);
    EXPECT_EQ(port_readLine(&port_, line, sizeof line), PORT_READ_NONE);
    EXPECT_STREQ(line, "");
    EXPECT_EQ(system_.clock.now, 0u);
    port_close(&port_);
    EXPECT_EQ(kaltest::readFile(device), data);
}

// Indexes count from 0 but the settings keys from 1: serial index 1 is stored as PORT_COM2,
// parallel index 0 as PORT_LPT1.
TEST_F(NamedPortTest, PortNumbersMapToDevicesKeptInTheSettings) {
    struct Case {
        int32_t kind, index;
        const char* path;
    };
    const Case defaults[] = {{PORT_KIND_SERIAL, 0, "/dev/ttyS0"},
                             {PORT_KIND_SERIAL, 3, "/dev/ttyS3"},
                             {PORT_KIND_PARALLEL, 1, "/dev/lp1"}};
    char path[64];
    for (const Case& c : defaults) {
        ASSERT_EQ(port_devicePath(c.kind, c.index, path, sizeof path), 0);
        EXPECT_STREQ(path, c.path);
    }
    EXPECT_EQ(port_setDevicePath(PORT_KIND_SERIAL, 1, "/dev/ttyUSB0"), 0);
    EXPECT_EQ(port_setDevicePath(PORT_KIND_PARALLEL, 0, "/dev/usb/lp0"), 0);
    // A relative path, a kind without numbers and a negative index are refused, and the entry
    // stored before stays as it was.
    EXPECT_EQ(port_setDevicePath(PORT_KIND_SERIAL, 1, "ttyUSB1"), -1);
    EXPECT_EQ(port_setDevicePath(PORT_KIND_NAMED, 0, "/dev/null"), -1);
    EXPECT_EQ(port_setDevicePath(PORT_KIND_SERIAL, -1, "/dev/null"), -1);
    ASSERT_EQ(port_devicePath(PORT_KIND_SERIAL, 1, path, sizeof path), 0);
    EXPECT_STREQ(path, "/dev/ttyUSB0");
    ASSERT_EQ(port_devicePath(PORT_KIND_PARALLEL, 0, path, sizeof path), 0);
    EXPECT_STREQ(path, "/dev/usb/lp0");
    // "/dev/ttyUSB0" has 12 characters and needs a 13th byte for the terminator.
    EXPECT_EQ(port_devicePath(PORT_KIND_SERIAL, 1, path, 12), -1);  // does not fit
    ASSERT_EQ(ini_flushSettings(), 0);
    std::string ini = kaltest::readFile(dir() + "/KAL32.INI");
    EXPECT_NE(ini.find("PORT_COM2=/dev/ttyUSB0\r\n"), std::string::npos);
    EXPECT_NE(ini.find("PORT_LPT1=/dev/usb/lp0\r\n"), std::string::npos);

    // A stored value that is not an absolute path, and an emptied one, give the default.
    ASSERT_EQ(ini_putString(cfg_iniSection(), "PORT_COM3", "COM3"), 0);
    ASSERT_EQ(port_devicePath(PORT_KIND_SERIAL, 2, path, sizeof path), 0);
    EXPECT_STREQ(path, "/dev/ttyS2");
    EXPECT_EQ(port_setDevicePath(PORT_KIND_SERIAL, 1, ""), 0);
    ASSERT_EQ(port_devicePath(PORT_KIND_SERIAL, 1, path, sizeof path), 0);
    EXPECT_STREQ(path, "/dev/ttyS1");
}

// The bytes collect in a temporary file while the port is open, and closing submits them as one
// job under jobName. The 256 byte values would reveal a filter that treats the data as text.
TEST_F(NamedPortTest, APrintQueueGetsTheBytesAsOneRawJob) {
    kaltest::PrivateCupsd cupsd(dir() + "/cups");
    if (!cupsd.why().empty()) GTEST_SKIP() << "no private print server: " << cupsd.why();
    port_module().system = nullptr;
    name("kaltest");
    text_copy(port_.jobName, sizeof port_.jobName, "SIGN01.KAL");
    ASSERT_EQ(port_open(&port_, 20, 450), PORT_OK);
    std::string data = "IN;PA0,0;\r\n";
    for (int i = 0; i < 256; ++i)
        data += char(i);
    data += std::string(5000, 'Q');
    EXPECT_EQ(port_write(&port_, data.data(), int32_t(data.size())), int32_t(data.size()));
    EXPECT_EQ(sys_module().tempFileCount, 1);
    port_close(&port_);
    EXPECT_EQ(port_.handle, -1);
    EXPECT_EQ(sys_module().tempFileCount, 0);
    EXPECT_EQ(cupsd.captured(data.size()), data);
    EXPECT_EQ(cupsd.capturedTitle(), "SIGN01.KAL");

    // A spooler gone by the time the port closes: the output report keeps what the user is to be
    // told (the port shows nothing itself), and the spool file goes.
    ASSERT_EQ(port_open(&port_, 20, 450), PORT_OK);
    EXPECT_EQ(port_write(&port_, "IN;", 0), 3);
    cupsd.stop();
    // Empties the report, so that what is taken after the close comes from the close.
    outrep_take();
    port_close(&port_);
    EXPECT_EQ(xvt_test_modal_count(), 0);
    const std::vector<UserReport> report = outrep_take();
    ASSERT_EQ(report.size(), 1u);
    EXPECT_EQ(report[0].code, PORT_STR_TRANSFER_FAILED);
    // The literal is split after \xFC because the following f would be read as another hex digit
    // of the escape.
    EXPECT_EQ(outrep_text(report[0]),
              "Datentransfer zum Plotter ist nicht m\xF6glich ! Bitte Plotter und "
              "Kabel-Verbindung pr\xFC"
              "fen !");
    EXPECT_EQ(sys_module().tempFileCount, 0);
}

}  // namespace

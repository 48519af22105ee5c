// A print server of the tests' own: cupsd on a private local socket with one raw queue,
// "kaltest", whose backend captures each job into a file.
#pragma once

#include <cups/cups.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "kal_test.h"

extern char** environ;

namespace kaltest {

// A print server of the test's own on a local socket, with one raw queue whose backend copies
// each job into a file.
class PrivateCupsd {
  public:
    // makeModel: the queue's make and model ("Generic PostScript Printer" for a PostScript one).
    explicit PrivateCupsd(const std::string& base, const std::string& makeModel = "")
        : base_(base) {
        if (::access("/usr/sbin/cupsd", X_OK) != 0) {
            why_ = "/usr/sbin/cupsd is not installed";
            return;
        }
        std::error_code ec;
        for (const char* d : {"etc", "spool", "cache", "state", "tmp", "bin/daemon", "bin/backend"})
            std::filesystem::create_directories(base + "/" + d, ec);
        std::filesystem::copy_file("/usr/lib/cups/daemon/cups-exec", base + "/bin/daemon/cups-exec",
                                   ec);
        if (ec) {
            why_ = "no cups-exec to run the backend with";
            return;
        }
        socket_ = base + "/cups.sock";
        capture_ = base + "/captured.prn";
        write("etc/cupsd.conf", "Listen " + socket_ +
                                    "\nLogLevel warn\nBrowsing No\nWebInterface No\n"
                                    "DefaultAuthType None\n<Location />\nOrder allow,deny\n"
                                    "Allow all\n</Location>\n<Policy default>\n<Limit All>\n"
                                    "Order deny,allow\n</Limit>\n</Policy>\n");
        write("etc/cups-files.conf", "ServerRoot " + base + "/etc\nServerBin " + base +
                                         "/bin\nRequestRoot " + base + "/spool\nCacheDir " + base +
                                         "/cache\nStateDir " + base + "/state\nTempDir " + base +
                                         "/tmp\nErrorLog " + base + "/error_log\nAccessLog " +
                                         base + "/access_log\nPageLog " + base + "/page_log\n");
        write("etc/printers.conf", "<Printer kaltest>\nDeviceURI capture:" + capture_ +
                                       "\nState Idle\nAccepting Yes\nShared No\n</Printer>\n");
        // A queue with a model has its description, which names the model.
        if (!makeModel.empty()) {
            std::filesystem::create_directories(base + "/etc/ppd", ec);
            write("etc/ppd/kaltest.ppd",
                  "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n"
                  "*LanguageVersion: English\n*LanguageEncoding: ISOLatin1\n"
                  "*PCFileName: \"KALTEST.PPD\"\n*Manufacturer: \"Generic\"\n"
                  "*Product: \"(Kaltest)\"\n*ModelName: \"" +
                      makeModel +
                      "\"\n"
                      "*ShortNickName: \"" +
                      makeModel + "\"\n*NickName: \"" + makeModel +
                      "\"\n"
                      "*PSVersion: \"(3010.000) 0\"\n*LanguageLevel: \"3\"\n"
                      "*ColorDevice: False\n*DefaultColorSpace: Gray\n*FileSystem: False\n"
                      "*Throughput: \"1\"\n*LandscapeOrientation: Plus90\n"
                      "*TTRasterizer: Type42\n*OpenUI *PageSize: PickOne\n"
                      "*DefaultPageSize: A4\n*PageSize A4/A4: \"<</PageSize[595 "
                      "842]>>setpagedevice\"\n"
                      "*CloseUI: *PageSize\n*DefaultImageableArea: A4\n"
                      "*ImageableArea A4/A4: \"0 0 595 842\"\n*DefaultPaperDimension: A4\n"
                      "*PaperDimension A4/A4: \"595 842\"\n");
        }
        // Owned by root and private, the backend runs as root and may write into the test's
        // private directory.
        write("bin/backend/capture",
              "#!/bin/sh\n[ $# -ge 5 ] || exit 0\nout=${DEVICE_URI#capture:}\n"
              "printf '%s' \"$3\" > \"$out.title\"\n"
              "if [ -n \"$6\" ]; then cat \"$6\" > \"$out\"; else cat > \"$out\"; fi\n");
        ::chmod((base + "/bin/backend/capture").c_str(), 0700);

        std::string conf = base + "/etc/cupsd.conf", files = base + "/etc/cups-files.conf";
        const char* argv[] = {"cupsd", "-f", "-c", conf.c_str(), "-s", files.c_str(), nullptr};
        if (posix_spawn(&pid_, "/usr/sbin/cupsd", nullptr, nullptr, const_cast<char**>(argv),
                        environ) != 0) {
            pid_ = -1;
            why_ = "cupsd cannot be started";
            return;
        }
        cupsSetServer(socket_.c_str());
        for (int i = 0; i < 100 && !ready(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!ready()) why_ = "cupsd did not come up: " + kaltest::readFile(base + "/error_log");
    }
    ~PrivateCupsd() {
        stop();
        cupsSetServer(nullptr);
    }
    // Ends the server; the program still looks for it on its socket.
    void stop() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
    }
    PrivateCupsd(const PrivateCupsd&) = delete;
    PrivateCupsd& operator=(const PrivateCupsd&) = delete;

    // Why it cannot serve; empty when it runs.
    const std::string& why() const { return why_; }
    // The captured job once it has count bytes (a few seconds at most).
    std::string captured(size_t count) const {
        std::string got;
        for (int i = 0; i < 200 && got.size() < count; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            got = kaltest::readFile(capture_);
        }
        return got;
    }

    // The title the captured job was sent under.
    std::string capturedTitle() const { return kaltest::readFile(capture_ + ".title"); }

  private:
    void write(const std::string& name, const std::string& text) {
        std::ofstream(base_ + "/" + name) << text;
    }
    bool ready() const {
        if (pid_ <= 0 || ::waitpid(pid_, nullptr, WNOHANG) != 0) return false;
        cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, "kaltest", nullptr);
        if (dest) cupsFreeDests(1, dest);
        return dest != nullptr;
    }

    std::string base_, socket_, capture_, why_;
    pid_t pid_ = -1;
};

}  // namespace kaltest

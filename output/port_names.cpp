/*
 * Builds name lists for a caller to choose from. A device request picks a table of families by
 * port kind; each family's directory is read and sorted by itself, so results follow the table's
 * order first and the numbers second. Queue names are moved out of the print system's answer in
 * the order they came. No state is kept between calls.
 */
#include "output/port_names.h"

#include <dirent.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "output/port.h"
#include "platform/ports/raw_job.h"

namespace {

struct Family {
    const char* folder;  // below the root
    const char* prefix;  // followed by digits
};

constexpr Family kSerial[] = {{"", "ttyS"}, {"", "ttyUSB"}, {"", "ttyACM"}};
constexpr Family kParallel[] = {{"", "lp"}, {"usb/", "lp"}};

bool numbered(const char* name, const char* prefix, long* number) {
    const size_t n = std::strlen(prefix);
    // A bare prefix is refused here, and anything but digits after it below: "lp0" passes, "lp"
    // and "ttyS1x" do not.
    if (std::strncmp(name, prefix, n) != 0 || !name[n]) return false;
    for (const char* p = name + n; *p; ++p)
        if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
    *number = std::strtol(name + n, nullptr, 10);
    return true;
}

void scan(const std::string& root, const Family& f, std::vector<std::string>* out) {
    // Ends in a slash either way ("/dev/" or "/dev/usb/"), so an entry's name can be appended
    // directly.
    const std::string folder = root + "/" + f.folder;
    DIR* d = opendir(folder.c_str());
    if (!d) return;
    std::vector<std::pair<long, std::string>> found;
    while (dirent* e = readdir(d)) {
        long number = 0;
        if (numbered(e->d_name, f.prefix, &number)) found.emplace_back(number, folder + e->d_name);
    }
    closedir(d);
    std::sort(found.begin(), found.end());
    for (auto& [number, path] : found)
        out->push_back(std::move(path));
}

}  // namespace

std::vector<std::string> port_listDevices(int32_t kind, const std::string& devRoot) {
    std::vector<std::string> out;
    if (kind == PORT_KIND_SERIAL)
        for (const Family& f : kSerial)
            scan(devRoot, f, &out);
    else if (kind == PORT_KIND_PARALLEL)
        for (const Family& f : kParallel)
            scan(devRoot, f, &out);
    return out;
}

bool port_listPrintQueues(std::vector<std::string>* out) {
    if (!out) return false;
    out->clear();
    std::vector<RawQueue> queues;
    const bool answered = rawjob_listQueues(&queues);
    for (RawQueue& q : queues)
        out->push_back(std::move(q.name));
    return answered;
}

/*
 * Settles the name of a job's output file, creates the file and turns the writers' port write to
 * it. A negative index asks the user first, and each name the dialog returns goes into the plot
 * module's spoolFile and the saved settings. The path is then joined, numbered and opened; until
 * the open succeeds the handle stays -1 and the port write is left as it was. Success also sets
 * spoolPath and clears spoolErrno for the new file.
 */
#include "output/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/program_settings.h"
#include "output/device.h"
#include "output/output_geometry.h"
#include "output/output_report.h"
#include "output/output_services.h"
#include "output/output_writers.h"
#include "output/plot_state.h"
#include "platform/fsys.h"
#include "platform/text.h"

namespace {

constexpr const char* SPOOL_EXTENSION = "SPO";
constexpr int DIALOG_CHOSEN = 2;

const char* deviceExtension() {
    const DeviceRecord* d = dev_module().deviceRecord;
    return d && d->strSpoolExt && *d->strSpoolExt ? d->strSpoolExt : nullptr;
}

// Zero and negative numbers count as one digit.
int32_t digits(int32_t n) {
    int32_t d = 1;
    while (n >= 10) {
        n /= 10;
        ++d;
    }
    return d;
}

// Base name (without directory and extension) length of a name.
size_t baseLength(const char* name) {
    const char* dot = std::strrchr(name, '.');
    return dot ? size_t(dot - name) : std::strlen(name);
}

// Lets the user choose the name; false when cancelled.
bool chooseName(PlotModule& m, FileSpec* file, int32_t count) {
    auto dialog = output_services().saveFileDialog;
    if (!dialog) return false;
    const char* ext = deviceExtension();
    for (;;) {
        *file = m.spoolFile;
        // Only the name starts empty in each round; the rest of the last spool file record is
        // offered again.
        file->name[0] = 0;
        if (dialog(file, PLOT_STR_SPOOL_TITLE, ext ? 0 : PLOT_STR_SPOOL_FILTER,
                   ext ? ext : SPOOL_EXTENSION) != DIALOG_CHOSEN)
            return false;
        if (!std::strchr(file->name, '.')) {
            const std::string named = std::string(file->name) + "." + (ext ? ext : SPOOL_EXTENSION);
            text_copy(file->name, sizeof file->name, named.c_str());
        }
        m.spoolFile = *file;
        cfg_saveSettings();
        // A single file gets no number and is not measured; for 12 files two digits are added, so
        // a base of up to six characters passes.
        if (count == 1 || baseLength(file->name) + size_t(digits(count)) <= PLOT_SEGMENT_NAME_MAX)
            return true;
        outrep_keep(PLOT_STR_NAME_TOO_LONG, {}, OUTREP_NOTICE);
    }
}

}  // namespace

bool plot_outputFileName(const char* chosen, int32_t index, int32_t count, int16_t cutExtension,
                         char* out, int32_t size) {
    std::string name = chosen ? chosen : "";
    const size_t slash = name.find_last_of('/');
    const size_t dot = name.find_last_of('.');
    // A dot before the last slash belongs to a directory: /plots.a/JOB has no extension, so a
    // number goes at its end.
    const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    std::string base = hasExt ? name.substr(0, dot) : name;
    std::string ext = hasExt ? name.substr(dot) : "";
    if (cutExtension) ext.clear();
    if (count > 1) {
        char number[16];
        // The sign only asks for the dialog: index -2 of 120 is written as 002.
        std::snprintf(number, sizeof number, "%0*d", int(digits(count)), int(std::abs(index)));
        base += number;
    }
    const std::string path = base + ext;
    // One place of size is kept for the terminating zero, so 1024 takes 1023 characters.
    if (int32_t(path.size()) >= size) return false;
    text_copy(out, size_t(size), path.c_str());
    return true;
}

void plot_openOutputFile(int* fd, FileSpec* file, int32_t index, int32_t count) {
    *fd = -1;
    PlotModule& m = plot_module();
    if (!file) return;
    if (index < 0 && !chooseName(m, file, count)) return;
    char chosen[1024];
    if (fsys_joinPath(file, chosen, sizeof chosen) != 0) return;
    const DeviceRecord* d = dev_module().deviceRecord;
    const int16_t cut = d && (d->flags & DEV_F_SPOOL_NO_EXTENSION) ? 1 : 0;
    char path[1024];
    if (!plot_outputFileName(chosen, index, count, cut, path, sizeof path)) return;
    *fd = ::open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (*fd < 0) return;
    output_writers().portWrite = plot_spoolWrite;
    // Only a plain file is removed when the job fails, never a device it was sent to.
    struct stat st;
    m.spoolPath = ::fstat(*fd, &st) == 0 && S_ISREG(st.st_mode) ? path : "";
    m.spoolErrno = 0;
}

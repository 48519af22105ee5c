// Ghostscript as the printer of the tests: renders a PostScript or PDF file into a grey image.
#pragma once

#include <spawn.h>
#include <sys/wait.h>

#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "kal_test.h"

extern char** environ;

namespace kaltest {

struct GreyImage {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;  // rows from the top, 0 black
    bool dark(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)] < 128; }
    int64_t darkCount() const {
        int64_t n = 0;
        for (uint8_t p : pixels)
            n += p < 128;
        return n;
    }
};

// The file rendered at dpi; an empty image when Ghostscript refused it.
inline GreyImage renderGrey(const std::string& file, int dpi, const std::string& scratch) {
    const std::string out = scratch + "/render.pgm";
    std::vector<std::string> args = {"gs",
                                     "-q",
                                     "-dSAFER",
                                     "-dBATCH",
                                     "-dNOPAUSE",
                                     "-sDEVICE=pgmraw",
                                     "-r" + std::to_string(dpi),
                                     "-sOutputFile=" + out,
                                     file};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    GreyImage image;
    if (posix_spawnp(&pid, "gs", nullptr, nullptr, argv.data(), environ) != 0) return image;
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return image;
    const std::string pgm = readFile(out);
    // "P5", width, height and 255, each after white space or a "#" comment line, then one
    // white space character and the bytes.
    size_t at = 0;
    auto field = [&]() {
        for (;;) {
            while (at < pgm.size() && std::isspace(static_cast<unsigned char>(pgm[at])))
                ++at;
            if (at >= pgm.size() || pgm[at] != '#') break;
            while (at < pgm.size() && pgm[at] != '\n')
                ++at;
        }
        size_t start = at;
        while (at < pgm.size() && !std::isspace(static_cast<unsigned char>(pgm[at])))
            ++at;
        return pgm.substr(start, at - start);
    };
    if (field() != "P5") return image;
    const int w = std::stoi(field()), h = std::stoi(field());
    field();
    ++at;
    if (pgm.size() < at + size_t(w) * size_t(h)) return image;
    image.width = w;
    image.height = h;
    image.pixels.assign(pgm.begin() + long(at), pgm.begin() + long(at + size_t(w) * size_t(h)));
    return image;
}

}  // namespace kaltest

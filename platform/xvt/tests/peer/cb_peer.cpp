// A second program on the same desktop for the clipboard test: it puts a block of a format of our
// own and a text on the clipboard and keeps them there until it is told to end, or it reads them.
//
//   xvt_cb_peer put <format> <hex bytes> <text>   prints "ready" once they are put; ends on SIGTERM
//   xvt_cb_peer get <format>                      prints "<hex bytes>" and "<hex text>"

#include <cstdio>
#include <cstring>
#include <string>

#include "peer_program.h"
#include "platform/xvt/xvt.h"

namespace {

char** gArgv;

std::string hex(const char* p, long n) {
    std::string out;
    char b[4];
    for (long i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, "%02x", static_cast<unsigned char>(p[i]));
        out += b;
    }
    return out;
}

bool put(const char* format, const char* hexBytes, const char* text) {
    if (!xvtk_cb_open(true)) return false;
    long n = long(std::strlen(hexBytes) / 2);
    char* block = xvtk_cb_alloc_data(n);
    for (long i = 0; block && i < n; ++i) {
        unsigned v = 0;
        std::sscanf(hexBytes + 2 * i, "%2x", &v);
        block[i] = char(v);
    }
    bool ok = block && xvtk_cb_put_data(CB_APPL, format, n);
    long t = long(std::strlen(text)) + 1;
    char* tb = xvtk_cb_alloc_data(t);
    ok = ok && tb;
    if (tb) std::memcpy(tb, text, size_t(t));
    ok = ok && xvtk_cb_put_data(CB_TEXT, nullptr, t);
    xvtk_cb_close();
    return ok;
}

// Serves the clipboard from the event loop until the end of the session is asked for.
long task(WINDOW, EVENT* ep) {
    if (ep->type == E_CREATE) {
        bool ok = put(gArgv[2], gArgv[3], gArgv[4]);
        std::printf("%s\n", ok ? "ready" : "failed");
        std::fflush(stdout);
        if (!ok) xvt_app_destroy();
    } else if (ep->type == E_QUIT) {
        kaltest::peerAnswerQuit(ep);
    } else if (ep->type == E_DESTROY) {
        std::printf("quit\n");
        std::fflush(stdout);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    gArgv = argv;
    if (argc == 5 && std::strcmp(argv[1], "put") == 0) {
        XVT_CONFIG config{0, 0, "peer", "peer", "peer"};
        xvt_app_create(argc, argv, 0, task, &config);
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "get") == 0) {
        if (!xvtk_cb_open(false)) return 1;
        long n = 0;
        char* block = xvtk_cb_get_data(CB_APPL, argv[2], &n);
        std::printf("%s\n", block ? hex(block, n).c_str() : "none");
        char* text = xvtk_cb_get_data(CB_TEXT, nullptr, &n);
        std::printf("%s\n", text ? hex(text, n).c_str() : "none");
        xvtk_cb_close();
        return 0;
    }
    std::fprintf(stderr, "usage: xvt_cb_peer put <format> <hex> <text> | get <format>\n");
    return 2;
}

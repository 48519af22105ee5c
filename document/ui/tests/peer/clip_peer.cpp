// A second program for the test of copying between two running programs on one desktop: it copies
// the clipboard scene and keeps the clipboard until it is told to end, or it pastes into a new
// document. Either way it prints the description of its objects, then a line of its own.
//
//   clip_peer copy    prints the scene's description and "ready"; ends on SIGTERM
//   clip_peer paste   prints the pasted objects' description and "pasted" (or "failed")

#include <cstdio>
#include <cstring>
#include <string>

#include "clip_scene.h"
#include "core/app_identity.h"
#include "core/system.h"
#include "document/doc_services.h"
#include "document/ui/clip_commands.h"
#include "peer_program.h"
#include "platform/xvt/xvt.h"
#include "resources/res_set.h"

namespace {

Document* gDoc = nullptr;

void say(const std::string& text) {
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
}

long task(WINDOW, EVENT* ep) {
    if (ep->type == E_CREATE) {
        kaltest::buildClipScene(gDoc);
        const bool ok = clip_copySelection(gDoc) == 1;
        say(kaltest::describeClipScene(gDoc) + (ok ? "ready\n" : "failed\n"));
        if (!ok) xvt_app_destroy();
    } else if (ep->type == E_QUIT) {
        kaltest::peerAnswerQuit(ep);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 || (std::strcmp(argv[1], "copy") != 0 && std::strcmp(argv[1], "paste") != 0)) {
        std::fprintf(stderr, "usage: clip_peer copy | paste\n");
        return 2;
    }
    res_useBuiltinSet();
    cfg_initIdentity();
    sys_initTempDirectory();
    DocServicesSnapshot s{};
    kaltest::installPartnerLinks(s);
    doc_installSnapshot(&s);
    gDoc = kaltest::newDocument();
    int rc = 0;
    if (std::strcmp(argv[1], "copy") == 0) {
        XVT_CONFIG config{0, 0, "peer", "peer", "peer"};
        xvt_app_create(argc, argv, 0, task, &config);
    } else {
        const bool ok = paste_object(gDoc) == 1;
        say(kaltest::describeClipScene(gDoc) + (ok ? "pasted\n" : "failed\n"));
        rc = ok ? 0 : 1;
    }
    kaltest::freeDocument(gDoc);
    doc_installSnapshot(nullptr);
    cfg_freeIdentity();
    return rc;
}

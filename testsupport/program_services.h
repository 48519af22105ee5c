// For tests that need the program's real services (link kal_shell): installs them as program
// start-up does, with the program's own resources current (the services read their texts), and
// takes them away again at the end so that the next test starts without them. The spine's start-up
// list is connected to the program as the program's entry connects it.
#pragma once

#include "core/core_services.h"
#include "core/ui/ui_services.h"
#include "document/doc_services.h"
#include "fonts/font_services.h"
#include "output/output_services.h"
#include "resources/res_set.h"
#include "shell/app_program.h"
#include "shell/startup.h"

namespace kaltest {

struct ProgramServices {
    ProgramServices() {
        res_useBuiltinSet();
        app_connectProgram();
        app_installServices();
    }
    ~ProgramServices() {
        core_installServices(nullptr);
        ui_installServices(nullptr);
        doc_installSnapshot(nullptr);
        font_installServices(nullptr);
        output_installServices(nullptr);
    }
    ProgramServices(const ProgramServices&) = delete;
    ProgramServices& operator=(const ProgramServices&) = delete;
};

}  // namespace kaltest

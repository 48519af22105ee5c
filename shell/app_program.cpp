/*
 * Sets the steps by position: install services, initialise plug-ins, clean up plug-ins.
 */
#include "shell/app_program.h"

#include "shell/plug_host.h"
#include "shell/startup.h"
#include "shell/ui/app.h"

void app_connectProgram() {
    app_state().program = AppProgramSteps{app_installServices, plugModule_init, plugModule_cleanup};
}

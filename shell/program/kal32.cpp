// The program: its entry connects the spine to the program above its user interface and hands it
// the command line.
#include "shell/app_program.h"
#include "shell/ui/app.h"

int main(int argc, char** argv) {
    app_connectProgram();
    return app_main(argc, argv);
}

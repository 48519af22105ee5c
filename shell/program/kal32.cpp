// The program: its entry hands the command line to the spine.
#include "shell/ui/app.h"

int main(int argc, char** argv) {
    return app_main(argc, argv);
}

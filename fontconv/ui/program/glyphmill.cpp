// The font converter: a program of its own beside the main program.
#include "fontconv/ui/conv_app.h"

int main(int argc, char** argv) {
    return conv_main(argc, argv);
}

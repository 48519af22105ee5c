/*
 * Reports a fixed language set number, with no state behind it.
 */
#include "shell/language.h"

int32_t lang_currentSet() {
    return 1;
}

/*
 * Holds the output module's one record, zeroed at start and on reset.
 */
#include "output/output_writers.h"

OutputModule output_detail::module = {};

void output_resetModule() {
    output_detail::module = OutputModule{};
}

/*
 * Defines the shared writer table, zero-initialised before any code runs.
 */
#include "cmdlang/output_writers.h"

OutputWriters outputWriters = {};

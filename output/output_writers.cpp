#include "output/output_writers.h"

OutputWriters outputWriters = {};

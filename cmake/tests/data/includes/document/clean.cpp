#include <cstdint>
#include "resources/res_set.h"

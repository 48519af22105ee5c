// The item record of the item bars, which plug-ins and the host share; it lives in core.
#pragma once

#include "core/bar_item.h"

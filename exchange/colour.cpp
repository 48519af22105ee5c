#include "exchange/colour.h"

ColourModule* colourModule = nullptr;

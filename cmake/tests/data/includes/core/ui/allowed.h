#include "platform/xvt/xvt.h"

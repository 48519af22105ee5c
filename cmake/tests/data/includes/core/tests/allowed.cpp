#include <QString>
#include "platform/xvt/xvt_test.h"

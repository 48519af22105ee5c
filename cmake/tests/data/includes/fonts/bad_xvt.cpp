#include "fonts/font_manager.h"
// #include <QWidget>
#include "platform/xvt/xvt_test.h"

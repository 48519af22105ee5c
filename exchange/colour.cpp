#include "exchange/colour.h"

namespace {

ColourModule* gModule = nullptr;

}  // namespace

ColourModule* col_module() {
    return gModule;
}

// The identity texts of the program's own string resources, for the tests of every source the
// identity can be built from.
#pragma once

#include "core/app_identity.h"

namespace kaltest {

struct IdentityText {
    const char* (*get)();
    const char* text;
};

inline const IdentityText kOwnIdentityTexts[] = {
    {cfg_productName, "Kalvio"}, {cfg_iniFileName, "KAL32.INI"}, {cfg_iniSection, "Kalvio/Windows"},
    {cfg_tempPrefix, "~KAL"},    {cfg_documentExtension, "KAL"}, {cfg_clipboardFile, "KALVIO.CLP"},
    {cfg_helpFileBase, "KaHlp"},
};

}  // namespace kaltest

// Directory and file names from an ini file, made absolute through the key "StartDir".
#pragma once

#include <string>

// The library's own settings file when none is named.
constexpr const char* CM_OWN_INI_FILE = "Tonwerk.INI";

// An ini file named without a directory is one of the configuration directory.
std::string cm_iniPath(const char* iniFile);

// name unchanged when it is empty, absolute (a leading "/", or longer than two characters with a
// leading double backslash or a drive colon); otherwise the value of "StartDir" in section
// (empty: "Settings") of iniFile (null: the library's own settings file) joined with name as they
// are. An ini file named without a directory is one of the configuration directory.
std::string cm_resolveStartDir(const std::string& name, const std::string& section,
                               const char* iniFile);

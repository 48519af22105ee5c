/*
 * Turns file names from the settings into usable paths by putting the ini file's StartDir value in
 * front of relative ones.
 */
#include "colourmgmt/start_dir.h"

#include <memory>

#include "core/settings_file.h"
#include "platform/dirs.h"
#include "platform/paths.h"

std::string cm_iniPath(const char* iniFile) {
    std::string file = iniFile ? iniFile : CM_OWN_INI_FILE;
    return file.find('/') == std::string::npos ? path_join(dir_config(), file) : file;
}

std::string cm_resolveStartDir(const std::string& name, const std::string& section,
                               const char* iniFile) {
    if (name.empty() || name[0] == '/') return name;
    // At least three characters are needed: "C:a" passes unchanged, "C:" alone is treated as
    // relative.
    if (name.size() > 2 && ((name[0] == '\\' && name[1] == '\\') || name[1] == ':')) return name;
    const std::string file = cm_iniPath(iniFile);
    char start[257] = "";
    // Read only: the library never writes the file.
    std::unique_ptr<IniFile> ini(ini_load(file.c_str()));
    // Without an ini file start stays empty and name comes back unchanged.
    if (ini)
        ini_getValue(ini.get(), section.empty() ? "Settings" : section.c_str(), "StartDir", "",
                     start, sizeof start);
    // No separator is added: "/icc/" and "a.icc" give "/icc/a.icc", while "/icc" would give
    // "/icca.icc".
    return start + name;
}

// Loading shared libraries (plug-ins, language sets) by absolute path.
#pragma once

#include <string>

// Opens a library; only absolute paths are accepted, so no search path can substitute another
// file. Null on failure with the reason in *error.
void* lib_open(const std::string& path, std::string* error);
void* lib_symbol(void* lib, const char* name, std::string* error);
void lib_close(void* lib);

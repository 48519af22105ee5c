/*
 * Wraps dlopen, dlsym and dlclose so that a failed load or lookup comes back as null, with a
 * readable reason when the caller passes a string for it.
 */
#include "platform/dynlib.h"

#include <dlfcn.h>

void* lib_open(const std::string& path, std::string* error) {
    if (path.empty() || path[0] != '/') {
        if (error) *error = "not an absolute path: " + path;
        return nullptr;
    }
    // Clears any older pending error, so that dlerror below reports this load alone.
    dlerror();
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h && error) {
        const char* e = dlerror();
        *error = e ? e : "cannot load " + path;
    }
    return h;
}

void* lib_symbol(void* lib, const char* name, std::string* error) {
    if (!lib) {
        if (error) *error = "no library";
        return nullptr;
    }
    dlerror();
    void* s = dlsym(lib, name);
    if (!s && error) {
        const char* e = dlerror();
        *error = e ? e : std::string("no symbol ") + name;
    }
    return s;
}

void lib_close(void* lib) {
    if (lib) dlclose(lib);
}

// The RIP loads and frees this library at every page. The storage file library registers its
// GLib types as it is loaded, and GLib, which stays loaded, refuses a type registered a second
// time: so that library stays mapped once this one has been loaded, while this one still unloads.
#include <dlfcn.h>
#include <gsf/gsf-utils.h>

namespace {

__attribute__((constructor)) void keepStorageLibraryLoaded() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&gsf_init), &info) == 0 || !info.dli_fname) return;
    // Takes no reference that is ever given back: the library is marked never to unload.
    dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

}  // namespace

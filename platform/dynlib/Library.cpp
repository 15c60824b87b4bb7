/*
 * Wraps dlopen, dlsym and dlclose: a Library owns one handle, which its deleter closes.
 * IsLoaded(path) only probes, with RTLD_NOLOAD.
 */
#include "platform/dynlib/Library.h"

#include "platform/core/Error.h"

#include <dlfcn.h>

namespace pr::dynlib {

Library::Library(const std::string& path) {
    dlerror(); // a stale message must not stand for ours
    handle_.reset(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL));
    if (!handle_) {
        const char* why = dlerror();
        throw pr::Error(why ? why : "cannot load " + path);
    }
}

bool Library::IsLoaded(const std::string& path) {
    void* handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    // Clears the message RTLD_NOLOAD leaves when the file is not loaded, so a later dlerror call
    // does not report it.
    dlerror();
    if (!handle)
        return false;
    // The probe took a reference of its own, which is given back here.
    dlclose(handle);
    return true;
}

void Library::Unload::operator()(void* handle) const noexcept {
    dlclose(handle);
}

void* Library::Symbol(const std::string& name) const {
    if (!handle_)
        return nullptr;
    return dlsym(handle_.get(), name.c_str());
}

} // namespace pr::dynlib

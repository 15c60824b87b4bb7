#include "platform/dynlib/Library.h"

#include "platform/core/Error.h"

#include <dlfcn.h>

#include <utility>

namespace pr::dynlib {

Library::Library(const std::string& path) {
    dlerror(); // a stale message must not stand for ours
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* why = dlerror();
        throw pr::Error(why ? why : "cannot load " + path);
    }
}

bool Library::IsLoaded(const std::string& path) {
    void* handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    dlerror();
    if (!handle)
        return false;
    dlclose(handle);
    return true;
}

Library::~Library() {
    Close();
}

Library::Library(Library&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

Library& Library::operator=(Library&& other) noexcept {
    if (this != &other) {
        Close();
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

void* Library::Symbol(const std::string& name) const {
    if (!handle_)
        return nullptr;
    return dlsym(handle_, name.c_str());
}

void Library::Close() noexcept {
    if (handle_)
        dlclose(std::exchange(handle_, nullptr));
}

} // namespace pr::dynlib

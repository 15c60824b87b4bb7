#pragma once
#include <memory>
#include <string>

namespace pr::dynlib {

// A loaded shared object. Move-only; unloaded when the object goes.
class Library {
  public:
    Library() = default;
    // Loads the file (symbols resolved now, kept local to the library); raises pr::Error
    // with the loader's own text when it cannot be loaded.
    explicit Library(const std::string& path);

    bool IsLoaded() const { return handle_ != nullptr; }
    // The file of that path is loaded in the process now (a library that could not be unloaded):
    // loading the path again would answer that object, whatever the file holds by then.
    static bool IsLoaded(const std::string& path);
    // The address of an exported symbol; nullptr when the library does not export it.
    void* Symbol(const std::string& name) const;
    // The symbol as a function pointer, e.g. lib.Function<bool (*)(const char*)>("Name").
    template <typename F> F Function(const std::string& name) const {
        return reinterpret_cast<F>(Symbol(name));
    }
    // Unloads now; nothing when not loaded.
    void Close() noexcept { handle_.reset(); }

  private:
    struct Unload {
        void operator()(void* handle) const noexcept;
    };

    std::unique_ptr<void, Unload> handle_;
};

} // namespace pr::dynlib

/*
 * Opens a file read-only, reads the resource index appended to it, and serves named resources from
 * it. Names match ignoring case, and the first matching entry wins. A resource's bytes are copied
 * by range either into a string or into a ReplacingFile, which is committed only after the whole
 * range has been copied.
 */
#include "platform/fs/FileSystem.h"
#include "platform/fs/ReplacingFile.h"
#include "platform/resources/ResourceIndex.h"
#include "platform/resources/Resources.h"
#include "platform/text/Case.h"

#include <cerrno>
#include <fcntl.h>

namespace pr::resources {

ENotFound::ENotFound(const std::string& name) : Error("Resource \"" + name + "\" not found") {}

struct ResourceFile::Impl {
    std::string path;
    fs::Fd file;
    detail::Index index;

    // Linear scan that throws ENotFound instead of returning, so Size, Read and SaveToFile need no
    // check of their own.
    const detail::IndexEntry& Find(const std::string& name) const {
        for (const auto& entry : index.entries)
            if (text::SameText(entry.name, name))
                return entry;
        throw ENotFound(name);
    }
};

ResourceFile::ResourceFile(const std::string& path) : impl_(std::make_unique<Impl>()) {
    impl_->path = path;
    impl_->file = fs::Fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!impl_->file.IsOpen())
        throw Error(fs::FileError("Cannot open", path, errno));
    impl_->index = detail::ReadIndex(impl_->file, path);
}

namespace {

// One path shared by the whole process; SetSelfPath affects only the Self calls made after it.
std::string& SelfPath() {
    static std::string path;
    return path;
}

} // namespace

ResourceFile ResourceFile::Self() {
    // /proc/self/exe is the Linux link to the running executable.
    return ResourceFile(SelfPath().empty() ? "/proc/self/exe" : SelfPath());
}

void ResourceFile::SetSelfPath(const std::string& path) {
    SelfPath() = path;
}

ResourceFile::~ResourceFile() = default;
ResourceFile::ResourceFile(ResourceFile&&) noexcept = default;
ResourceFile& ResourceFile::operator=(ResourceFile&&) noexcept = default;

bool ResourceFile::Has(const std::string& name) const {
    for (const auto& entry : impl_->index.entries)
        if (text::SameText(entry.name, name))
            return true;
    return false;
}

std::vector<std::string> ResourceFile::Names() const {
    std::vector<std::string> names;
    // Names are listed as stored, in index order, and names that differ only in case are not
    // merged.
    for (const auto& entry : impl_->index.entries)
        names.push_back(entry.name);
    return names;
}

std::uint64_t ResourceFile::Size(const std::string& name) const {
    return impl_->Find(name).size;
}

std::string ResourceFile::Read(const std::string& name) const {
    std::string bytes;
    const auto& entry = impl_->Find(name);
    detail::CopyRange(impl_->file, entry.offset, entry.size, impl_->path,
                      [&bytes](std::string_view chunk) { bytes.append(chunk); });
    return bytes;
}

void ResourceFile::SaveToFile(const std::string& name, const std::string& path, mode_t mode) const {
    const auto& entry = impl_->Find(name);
    fs::ReplacingFile out(path, mode);
    detail::CopyRange(impl_->file, entry.offset, entry.size, impl_->path,
                      [&](std::string_view chunk) { out.Write(chunk); });
    // If a read throws before this line, out is destroyed uncommitted and the target keeps its old
    // content.
    out.Commit();
}

} // namespace pr::resources

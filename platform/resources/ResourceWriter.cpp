/*
 * Builds an executable that carries named resources. WriteExecutable checks the names, then copies
 * the executable's own bytes up to the size its existing index reports. It appends each resource's
 * bytes or file content and ends with an encoded index of names, offsets and sizes. The helpers
 * open sources close-on-exec and accept only regular files, so the size fstat gives is the number
 * of bytes copied. Everything goes through one ReplacingFile, which is committed only after the
 * index is written.
 */
#include "platform/fs/FileSystem.h"
#include "platform/fs/ReplacingFile.h"
#include "platform/resources/ResourceIndex.h"
#include "platform/resources/Resources.h"
#include "platform/text/Case.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pr::resources {

namespace {

// O_CLOEXEC keeps the descriptor from passing to child processes; a failed open raises pr::Error
// carrying errno.
fs::Fd OpenForReading(const std::string& path) {
    fs::Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.IsOpen())
        throw Error(fs::FileError("Cannot open", path, errno));
    return fd;
}

std::uint64_t SizeOf(const fs::Fd& fd, const std::string& path) {
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0)
        throw Error(fs::FileError("Cannot read", path, errno));
    if (!S_ISREG(st.st_mode))
        throw Error("Not a regular file: " + path);
    return static_cast<std::uint64_t>(st.st_size);
}

// Each name is compared with every earlier one through SameText, so "Help" and "HELP" clash; an
// empty name is rejected before any comparison.
void CheckNames(const std::vector<ResourceSource>& resources) {
    for (std::size_t i = 0; i < resources.size(); ++i) {
        if (resources[i].name.empty())
            throw Error("A resource needs a name");
        for (std::size_t j = 0; j < i; ++j)
            if (text::SameText(resources[i].name, resources[j].name))
                throw Error("Resource \"" + resources[i].name + "\" given twice");
    }
}

} // namespace

ResourceSource ResourceSource::FromBytes(std::string name, std::string bytes) {
    return {std::move(name), std::move(bytes), {}};
}

ResourceSource ResourceSource::FromFile(std::string name, std::string file) {
    return {std::move(name), {}, std::move(file)};
}

void WriteExecutable(const std::string& executable, const std::vector<ResourceSource>& resources,
                     const std::string& output) {
    CheckNames(resources);
    const fs::Fd input = OpenForReading(executable);
    detail::Index index;
    // Only the size of the executable proper is kept from its old index, so resources it already
    // carries are left out of the copy.
    index.executableSize = detail::ReadIndex(input, executable).executableSize;

    // Written beside the output and renamed into place; executable only once complete.
    fs::ReplacingFile out(output, 0755, fs::ReplacingFile::ModeRule::Always);
    auto write = [&out](std::string_view chunk) { out.Write(chunk); };
    detail::CopyRange(input, 0, index.executableSize, executable, write);

    // Offsets count from the start of the output: with an executable of 1000 bytes and resources
    // of 10 and 20 bytes, the entries get offsets 1000 and 1010 and the index begins at 1030.
    std::uint64_t offset = index.executableSize;
    for (const ResourceSource& resource : resources) {
        std::uint64_t size = resource.bytes.size();
        if (resource.file.empty()) {
            out.Write(resource.bytes);
        } else {
            const fs::Fd source = OpenForReading(resource.file);
            // A file resource's size comes from fstat, and exactly that many bytes are copied.
            size = SizeOf(source, resource.file);
            detail::CopyRange(source, 0, size, resource.file, write);
        }
        index.entries.push_back({resource.name, offset, size});
        offset += size;
    }
    out.Write(detail::EncodeIndex(index));
    out.Commit();
}

} // namespace pr::resources

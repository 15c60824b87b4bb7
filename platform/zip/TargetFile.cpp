/*
 * Turns an archive entry name into a path below a target folder and prepares the folders on the
 * way. It refuses any name that could leave the folder and any symbolic link met on the way.
 * SafeParts splits the name and rejects absolute names, drive prefixes and ".." parts.
 * PrepareTarget walks the remaining parts, making each intermediate folder with EnsureFolder, and
 * then checks that anything already at a file entry's own path is a plain file.
 */
#include "platform/zip/TargetFile.h"

#include "platform/zip/Error.h"
#include "platform/zip/Handles.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <vector>

namespace pr::zip::detail {
namespace {

[[noreturn]] void RefuseOutside(const std::string& entryName) {
    throw Error("Archive entry " + Quoted(entryName) + " points outside the target folder");
}

[[noreturn]] void RefuseLink(const std::string& entryName, const std::filesystem::path& link) {
    throw Error("Archive entry " + Quoted(entryName) +
                " would be written through the symbolic link " + Quoted(link.string()));
}

std::string SystemText(int error) {
    return std::strerror(error);
}

// Splits on both "/" and "\" so either form is checked the same way; empty and "." parts are
// dropped, so "a//./b" gives {"a","b"}, while a ".." part is refused rather than resolved.
std::vector<std::string> SafeParts(const std::string& entryName) {
    if (entryName.empty() || entryName.front() == '/' || entryName.front() == '\\')
        RefuseOutside(entryName);
    std::vector<std::string> parts;
    std::string part;
    auto flush = [&] {
        if (part == "..")
            RefuseOutside(entryName);
        if (!part.empty() && part != ".")
            parts.push_back(part);
        part.clear();
    };
    for (char c : entryName) {
        if (c == '/' || c == '\\')
            flush();
        else
            part += c;
    }
    flush();
    // A first part of two characters ending in ":", such as "C:", counts as a drive; a name of
    // only separators and dots, like "./", leaves no parts and is refused too.
    const bool drive = !parts.empty() && parts.front().size() == 2 && parts.front()[1] == ':';
    if (parts.empty() || drive)
        RefuseOutside(entryName);
    return parts;
}

// Creates dir unless it exists; a symbolic link in its place is refused.
void EnsureFolder(const std::filesystem::path& dir, const std::string& entryName) {
    struct stat st {};
    // lstat does not follow a link, so a link standing where the folder should be is caught
    // instead of being entered.
    if (lstat(dir.c_str(), &st) == 0) {
        if (S_ISLNK(st.st_mode))
            RefuseLink(entryName, dir);
        if (!S_ISDIR(st.st_mode))
            throw Error("Cannot create folder " + Quoted(dir.string()) +
                        ": a file of that name exists");
        return;
    }
    // EEXIST is accepted because the folder may appear between the lstat and the mkdir.
    if (mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST)
        throw Error("Cannot create folder " + Quoted(dir.string()) + ": " + SystemText(errno));
}

} // namespace

std::filesystem::path PrepareTarget(const std::filesystem::path& folder,
                                    const std::string& entryName, bool isFolder) {
    const std::vector<std::string> parts = SafeParts(entryName);
    std::error_code ec;
    // Only the parts below folder are checked for links; folder itself is made with
    // create_directories, which accepts folders that already exist.
    std::filesystem::create_directories(folder, ec);
    if (ec)
        throw Error("Cannot create folder " + Quoted(folder.string()) + ": " + ec.message());
    std::filesystem::path path = folder;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        path /= parts[i];
        // Every part but the last is a folder, and the last is one only for a folder entry: for
        // "a\b\c.txt" the folders a and a\b are ensured and c.txt is left to the caller.
        if (i + 1 < parts.size() || isFolder)
            EnsureFolder(path, entryName);
    }
    // An entry replaces a plain file only: never writes through a link, into a device or a pipe.
    struct stat st {};
    // A failing lstat means nothing stands there yet, which is accepted.
    if (!isFolder && lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        if (S_ISLNK(st.st_mode))
            RefuseLink(entryName, path);
        throw Error("Cannot write file " + Quoted(path.string()) + ": it is not a plain file");
    }
    return path;
}

} // namespace pr::zip::detail

/*
 * Provides path-text helpers, size and free-space arithmetic, volume lookup and the checks run
 * before a file is written. IsCanWriteFile chains these in order: free space on the file's folder,
 * the folder's existence, an existing file, then a trial open. It stops at the first refusal and
 * tells the user through TDialogs message boxes. Free-space and volume lookups both step up to the
 * nearest existing folder first.
 */
#include "SharedCode6/Util/uUtilites.h"

#include "SharedCode6/Class/cCMDCommands.h"
#include "SharedCode6/Lib/uDialogs.h"
#include "platform/fs/FileSystem.h"
#include "platform/text/Format.h"

#include <climits>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool Exists(const std::string& path) {
    struct stat st {};
    // lstat does not follow links, so a dangling link still counts as existing.
    return ::lstat(path.c_str(), &st) == 0;
}

// The volume a path lies on is that of its nearest existing folder.
std::string ExistingAncestor(std::string path) {
    // Each step cuts the last path part; a name without a slash becomes "." and "/x" becomes "/".
    // For example, "/a/b/c" with only /a present stops at "/a".
    while (!path.empty() && !IsFolder(path)) {
        const auto slash = path.find_last_of('/');
        path = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    }
    return path;
}

bool Confirm(const std::string& text) {
    return TDialogs::MessageDialog(text, TMsgDlgType::Confirmation,
                                   {TMsgDlgBtn::OK, TMsgDlgBtn::Cancel}) == msg_result::OK;
}

void ErrorBox(const std::string& text) {
    TDialogs::MessageDialog(text, TMsgDlgType::Error, {TMsgDlgBtn::OK});
}

// A new file is created and removed again; an existing one is only opened for writing, so
// nothing of it is lost before the caller replaces it.
bool IsCanCreateFile(const std::string& fileName) {
    const bool existed = Exists(fileName);
    // O_EXCL makes creation fail if the file appears between the check and the open. An existing
    // file is opened without O_TRUNC, so its content stays.
    const int fd =
        ::open(fileName.c_str(), O_WRONLY | O_CLOEXEC | (existed ? 0 : O_CREAT | O_EXCL), 0644);
    if (fd < 0)
        return false;
    ::close(fd);
    if (!existed)
        ::unlink(fileName.c_str());
    return true;
}

} // namespace

std::string RunningExecutablePath(const std::string& fallback) {
    char path[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    // readlink does not terminate the buffer, so the returned length builds the string; a failure
    // or a length of 0 yields the fallback.
    return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : fallback;
}

std::string ExecutableFolder() {
    return FolderOf(RunningExecutablePath(ParamStr(0)));
}

std::string FolderOf(const std::string& file) {
    const auto slash = file.rfind('/');
    return slash == std::string::npos ? "./" : file.substr(0, slash + 1);
}

std::string NameOf(const std::string& path) {
    // When there is no slash, npos plus one wraps to 0, so the whole path is returned.
    return path.substr(path.rfind('/') + 1);
}

std::string WithSlash(const std::string& folder) {
    return !folder.empty() && folder.back() == '/' ? folder : folder + "/";
}

std::string WithoutSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

bool IsFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

uint64_t RoundUpToKB(uint64_t bytes) {
    // For example, 1 byte gives 4 and 2048 gives 5, because 4095 is added before dividing by 1024.
    return bytes == 0 ? 0 : (bytes + 4095u) / 1024u;
}

uint64_t BytesToMB(uint64_t bytes) {
    return RoundUpToKB(RoundUpToKB(bytes));
}

std::string VolumeOf(const std::string& path) {
    if (path.empty())
        return {};
    // The nearest existing folder is made absolute and normalised, so walking up by '/' ends at
    // the root.
    std::string folder =
        WithoutSlash(std::filesystem::absolute(ExistingAncestor(path)).lexically_normal());
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0)
        return folder == "/" ? folder : folder + "/";
    // Up while the parent lies on the same device.
    while (folder != "/") {
        const auto slash = folder.rfind('/');
        const std::string parent = slash == 0 ? "/" : folder.substr(0, slash);
        struct stat up {};
        // A change of st_dev marks a mount boundary, so the last folder on the same device is the
        // mount point.
        if (::stat(parent.c_str(), &up) != 0 || up.st_dev != st.st_dev)
            break;
        folder = parent;
    }
    return folder == "/" ? folder : folder + "/";
}

uint64_t GetFreeSpace(const std::string& path, unsigned shift) {
    if (path.empty())
        return 0;
    const auto free = pr::fs::FreeBytes(ExistingAncestor(path));
    // A shift of 10 turns bytes into KB, as IsCanWriteFile uses it; no answer from FreeBytes
    // counts as 0.
    return free ? *free >> shift : 0;
}

uint64_t GetFileSizeByName(const std::string& fileName) {
    struct stat st {};
    // lstat describes the link itself, so links fail the regular-file test just as folders do.
    if (::lstat(fileName.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return 0;
    return static_cast<uint64_t>(st.st_size);
}

std::string GetTempFolder(bool withSlash) {
    std::string folder = pr::fs::TempBase();
    if (withSlash) {
        // A slash is added only when missing, and the size test keeps a bare "/" in both modes.
        if (folder.back() != '/')
            folder += '/';
    } else if (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    return folder;
}

std::string GetLocalComputerName() {
    char name[256] = {};
    // One byte is held back, so the zeroed array stays terminated even if the name is cut.
    if (::gethostname(name, sizeof name - 1) != 0)
        return {};
    return name;
}

bool IsCanWriteFile(const std::string& fileName) {
    const std::string folder = FolderOf(fileName);
    // Less than 1 KB free counts as full. This runs before the folder exists because GetFreeSpace
    // climbs to the nearest existing folder.
    if (GetFreeSpace(folder, 10) == 0) {
        ErrorBox("Диск заповнено або він захищений від запису.");
        return false;
    }
    if (!IsFolder(folder)) {
        if (!Confirm(pr::text::Format("Директорія %s не існує.\r\nСтворити директорію?", {folder})))
            return false;
        try {
            // Any std::exception from creating the folder ends in the error box and false.
            pr::fs::CreateFolder(folder);
        } catch (const std::exception&) {
            ErrorBox("Неможливо створити директорію.");
            return false;
        }
    }
    // Confirming a replacement does not touch the file; IsCanCreateFile then only opens it.
    if (Exists(fileName) &&
        !Confirm(pr::text::Format("Файл %s вже існує.\r\nБажаєте перезаписати?", {fileName})))
        return false;
    if (!IsCanCreateFile(fileName)) {
        ErrorBox(pr::text::Format("Неможливо створити або редагувати файл %s.", {fileName}));
        return false;
    }
    return true;
}

#include "platform/fs/ReplacingFile.h"

#include "platform/core/Error.h"
#include "platform/fs/FileSystem.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace pr::fs {

namespace {

std::string FolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The kernel's protected_symlinks rule, applied whatever the system's setting: in a sticky
// world-writable folder a link is followed only when its owner is the caller or the folder's
// owner. Anybody may plant a link in /tmp; nobody but its owner may remove it.
bool MayFollow(const std::string& link, const struct stat& linkStat) {
    const std::string folder = FolderOf(link);
    struct stat st {};
    if (::stat(folder.empty() ? "." : folder.c_str(), &st) != 0)
        return false;
    const bool shared = (st.st_mode & S_ISVTX) != 0 && (st.st_mode & S_IWOTH) != 0;
    return !shared || linkStat.st_uid == ::geteuid() || linkStat.st_uid == st.st_uid;
}

mode_t LessUmask(mode_t mode) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mode & ~mask;
}

// A new file of a random name beside `path`: O_EXCL, so neither a file nor a link found under
// that name is ever opened.
Fd CreateBeside(const std::string& path, std::string& temp) {
    static constexpr char kLetters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device random;
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
    const std::string folder = FolderOf(path);
    const std::string name = path.substr(folder.size());
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = folder + "." + name + ".";
        for (int i = 0; i < 8; ++i)
            temp += kLetters[pick(random)];
        Fd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (fd.IsOpen() || errno != EEXIST)
            return fd;
    }
    return Fd();
}

} // namespace

ReplacingFile::ReplacingFile(const std::string& target, mode_t mode, ModeRule rule)
    : target_(target), final_(target) {
    struct stat link {};
    if (::lstat(target.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        if (!MayFollow(target, link))
            throw Error("Cannot create file " + target_ +
                        ": it is a link of another user in a shared folder");
        char resolved[PATH_MAX];
        if (::realpath(target.c_str(), resolved))
            final_ = resolved;
    }
    struct stat st {};
    const bool exists = ::stat(final_.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        fd_ = Fd(::open(final_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
        if (!fd_.IsOpen())
            throw Error(FileError("Cannot create file", target_, errno));
        return;
    }
    // Replacing is no way around a file that may not be written.
    if (exists && ::faccessat(AT_FDCWD, final_.c_str(), W_OK, AT_EACCESS) != 0)
        throw Error(FileError("Cannot create file", target_, errno));
    mode_ = exists && rule == ModeRule::KeepExisting ? st.st_mode & 07777 : LessUmask(mode);
    fd_ = CreateBeside(final_, temp_);
    if (!fd_.IsOpen()) {
        const int error = errno;
        temp_.clear();
        throw Error(FileError("Cannot create file", target_, error));
    }
}

ReplacingFile::~ReplacingFile() {
    if (!temp_.empty() && fd_.IsOpen()) {
        fd_.Reset();
        ::unlink(temp_.c_str());
    }
}

void ReplacingFile::Write(std::string_view bytes) {
    WriteAll(fd_.Get(), bytes, target_);
}

void ReplacingFile::Commit() {
    // The file gets its mode only once it is complete: an executable is never run half-written.
    if ((!temp_.empty() && ::fchmod(fd_.Get(), mode_) != 0) || ::close(fd_.Release()) != 0 ||
        (!temp_.empty() && ::rename(temp_.c_str(), final_.c_str()) != 0)) {
        const int error = errno;
        fd_.Reset();
        if (!temp_.empty())
            ::unlink(temp_.c_str());
        throw Error(FileError("Cannot write", target_, error));
    }
}

} // namespace pr::fs

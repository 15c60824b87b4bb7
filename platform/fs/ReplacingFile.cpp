#include "platform/fs/ReplacingFile.h"

#include "platform/core/Error.h"
#include "platform/fs/FileSystem.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pr::fs {

ReplacingFile::ReplacingFile(const std::string& target, mode_t mode)
    : target_(target), final_(target) {
    struct stat st {};
    const bool exists = ::stat(target.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        fd_ = Fd(::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
        if (!fd_.IsOpen())
            throw Error(FileError("Cannot create file", target_, errno));
        return;
    }
    struct stat link {};
    if (::lstat(target.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        char resolved[PATH_MAX];
        if (::realpath(target.c_str(), resolved))
            final_ = resolved;
    }
    // Replacing is no way around a file that may not be written.
    if (exists && ::faccessat(AT_FDCWD, final_.c_str(), W_OK, AT_EACCESS) != 0)
        throw Error(FileError("Cannot create file", target_, errno));
    const auto slash = final_.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : final_.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? final_ : final_.substr(slash + 1);
    temp_ = folder + "." + name + ".XXXXXX";
    fd_ = Fd(::mkostemp(temp_.data(), O_CLOEXEC));
    if (!fd_.IsOpen())
        throw Error(FileError("Cannot create file", target_, errno));
    // A file that is replaced keeps its permissions (a private file stays private).
    if (exists) {
        ::fchmod(fd_.Get(), st.st_mode & 07777);
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd_.Get(), mode & ~mask);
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
    if (::close(fd_.Release()) != 0 ||
        (!temp_.empty() && ::rename(temp_.c_str(), final_.c_str()) != 0)) {
        const int error = errno;
        if (!temp_.empty())
            ::unlink(temp_.c_str());
        throw Error(FileError("Cannot write", target_, error));
    }
}

} // namespace pr::fs

#include "runner/fMainPatchExecute.h"

#include "platform/text/Format.h"

#include <sys/stat.h>

using pr::text::Format;

// The drive of a folder and whether a package fits on it.

namespace {

const char* const kFreeSpace =
    "Не вистачає місця на диску %s для розпакування файлiв модифiкацiї\r\nНеобхідно: %d "
    "Mb\r\nДоступно: %d Mb";

// 0 for 0, otherwise (x + 4095) div 1024 twice; in 64 bits, so a package past 4 GB is not
// counted as a small one.
uint64_t BytesToMB64(uint64_t bytes) {
    const auto kb = [](uint64_t x) -> uint64_t { return x == 0 ? 0 : (x + 4095) / 1024; };
    return kb(kb(bytes));
}

} // namespace

std::string DriveOf(const std::string& folder) {
    struct stat st {};
    std::string path = folder;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    if (::stat(path.c_str(), &st) != 0)
        return path + "/";
    for (;;) {
        const auto slash = path.rfind('/');
        const std::string parent =
            slash == std::string::npos || slash == 0 ? "/" : path.substr(0, slash);
        struct stat up {};
        if (path == "/" || ::stat(parent.c_str(), &up) != 0 || up.st_dev != st.st_dev)
            return path == "/" ? path : path + "/";
        path = parent;
    }
}

bool IsEnoughSpace(const std::string& drive, uint64_t packageBytes, uint64_t availableMb,
                   std::string& message) {
    const uint64_t needed = BytesToMB64(packageBytes);
    if (needed < availableMb)
        return true;
    message = Format(kFreeSpace, {drive, needed, availableMb});
    return false;
}

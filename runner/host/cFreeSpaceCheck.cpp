#include "runner/host/cFreeSpaceCheck.h"

#include "SharedCode6/Util/uUtilites.h"
#include "platform/text/Format.h"

#include <sys/stat.h>

using pr::text::Format;

namespace {

const char* const kFreeSpace =
    "Не вистачає місця на диску %s для розпакування файлiв модифiкацiї\r\nНеобхідно: %d "
    "Mb\r\nДоступно: %d Mb";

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
    const uint64_t needed = BytesToMB(packageBytes);
    if (needed < availableMb)
        return true;
    message = Format(kFreeSpace, {drive, needed, availableMb});
    return false;
}

TcFreeSpaceCheck::TcFreeSpaceCheck(const std::string& serverFolder, uint64_t packageBytes)
    : drive_(DriveOf(serverFolder)), packageBytes_(packageBytes) {}

bool TcFreeSpaceCheck::Check(std::string& message) const {
    return IsEnoughSpace(drive_, packageBytes_, GetFreeSpace(drive_, 20), message);
}

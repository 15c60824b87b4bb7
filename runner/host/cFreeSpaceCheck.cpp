#include "runner/host/cFreeSpaceCheck.h"

#include "SharedCode6/Util/uUtilites.h"
#include "platform/text/Format.h"

using pr::text::Format;

namespace {

const char* const kFreeSpace =
    "Не вистачає місця на диску %s для розпакування файлiв модифiкацiї\r\nНеобхідно: %d "
    "Mb\r\nДоступно: %d Mb";

} // namespace

bool IsEnoughSpace(const std::string& drive, uint64_t packageBytes, uint64_t availableMb,
                   std::string& message) {
    const uint64_t needed = BytesToMB(packageBytes);
    if (needed < availableMb)
        return true;
    message = Format(kFreeSpace, {drive, needed, availableMb});
    return false;
}

TcFreeSpaceCheck::TcFreeSpaceCheck(const std::string& serverFolder, uint64_t packageBytes)
    : drive_(VolumeOf(serverFolder)), packageBytes_(packageBytes) {}

bool TcFreeSpaceCheck::Check(std::string& message) const {
    return IsEnoughSpace(drive_, packageBytes_, GetFreeSpace(drive_, 20), message);
}

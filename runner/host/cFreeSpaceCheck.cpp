/*
 * Compares the package's size in megabytes with the free space on the volume holding the installed
 * server's folder. The constructor finds that volume once, from the PATH value under the server's
 * registry key. Check measures the free space anew on each call and fills in the refusal text when
 * the package does not fit.
 */
#include "runner/host/cFreeSpaceCheck.h"

#include "SharedCode6/Util/uUtilites.h"
#include "platform/core/InternalCheck.h"
#include "platform/registry/RegistryFile.h"
#include "platform/text/Format.h"
#include "runner/host/uServerKey.h"

using pr::text::Format;

namespace {

const char* const kFreeSpace =
    "Не вистачає місця на диску %s для розпакування файлiв модифiкацiї\r\nНеобхідно: %d "
    "Mb\r\nДоступно: %d Mb";

} // namespace

bool IsEnoughSpace(const std::string& drive, uint64_t packageBytes, uint64_t availableMb,
                   std::string& message) {
    // Equal sizes count as not fitting: 500 MB needed with 500 MB available fails.
    const uint64_t needed = BytesToMB(packageBytes);
    if (needed < availableMb)
        return true;
    message = Format(kFreeSpace, {drive, needed, availableMb});
    return false;
}

TcFreeSpaceCheck::TcFreeSpaceCheck(uint64_t packageBytes) : packageBytes_(packageBytes) {
    const std::string key = GetServerRegistryKey();
    const std::string folder =
        pr::registry::RegistryFile().ReadString(key, "PATH").value_or(std::string());
    pr::InternalCheck(
        !folder.empty(),
        Format("TfrmPatchExecutor.IsHaveFreeSpaceForModification: %s\\PATH = NULL", {key}));
    drive_ = VolumeOf(folder);
}

bool TcFreeSpaceCheck::Check(std::string& message) const {
    return IsEnoughSpace(drive_, packageBytes_, GetFreeSpace(drive_, 20), message);
}

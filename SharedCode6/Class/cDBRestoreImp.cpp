/*
 * Puts the archive's entries back at the paths they were archived from and removes whatever else
 * the current cluster's folders hold. CheckArchiveEntries builds the unpack plan from every entry
 * except the information file; CheckTargets refuses any target, or any link text, that leads
 * outside the cluster's folders, and any target below a link of the archive, and records each
 * target with all folders above it in kept_. RestoreFiles relies on both items_ and kept_, so
 * CheckArchiveEntries must run first. It unpacks the plan, then deletes everything in the cluster
 * folders that kept_ does not name. Progress maps the archiver's stages onto one overall bar.
 */
#include "SharedCode6/Class/cDBRestoreImp.h"

#include "SharedCode6/Class/cDBRestore.h"
#include "SharedCode6/Class/cFileIterator.h"
#include "SharedCode6/Util/uUtilites.h"
#include "platform/core/InternalCheck.h"
#include "platform/fs/FileSystem.h"
#include "platform/text/Format.h"
#include "platform/zip/Reader.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fsys = std::filesystem;

const char* const kLeavesCluster =
    "Відновлення неможливе: файл архіву \"%s\" веде за межі тек бази даних";

std::string FolderOfPath(const std::string& path) {
    const std::string plain = WithoutSlash(path);
    // Trailing slash dropped, then cut at the last "/": "/a/b/" gives "/a", and "/a" gives "/"
    // because the cut is at least one character.
    return plain.substr(0, std::max<std::size_t>(plain.rfind('/'), 1));
}

// An absolute path without "." or ".." parts and without empty ones (but a trailing "/").
bool IsPlainAbsolute(const std::string& path) {
    if (path.empty() || path.front() != '/')
        return false;
    // With "/a/b/" the parts are "a" and "b"; "/a//b" has an empty part and "/a/../b" a ".." part,
    // so both are refused. Only the root itself may have an empty part.
    const std::string plain = WithoutSlash(path);
    for (std::size_t at = 1; at <= plain.size();) {
        const std::size_t end = std::min(plain.find('/', at), plain.size());
        const std::string part = plain.substr(at, end - at);
        if ((part.empty() && plain != "/") || part == "." || part == "..")
            return false;
        at = end + 1;
    }
    return true;
}

bool IsAtOrBelow(const std::string& path, const std::string& folder) {
    // The character right after the folder must be "/": "/data/base" is below "/data", but
    // "/database" is not.
    return path == folder || (path.size() > folder.size() && path[folder.size()] == '/' &&
                              path.compare(0, folder.size(), folder) == 0);
}

} // namespace

std::optional<std::string> TcSimpleDBRestoreImp::LinkText(const pr::zip::Entry& entry) const {
    constexpr uint64_t kLongestLink = 4096;
    // A link entry whose text is longer than 4096 bytes gives nothing, which CheckTargets refuses.
    if (entry.size > kLongestLink)
        return std::nullopt;
    return owner_.Archive().Read(entry.index);
}

bool TcSimpleDBRestoreImp::CheckArchiveEntries() {
    items_.clear();
    for (const pr::zip::Entry& entry : owner_.Archive().Entries())
        if (!TcDBRestore::IsInformationEntry(entry))
            items_.push_back({entry.index, TcDBRestore::EntryPath(entry), {}});
    return CheckTargets(items_);
}

// Below one of the current cluster's folders, or right in one of its configuration folders.
bool TcSimpleDBRestoreImp::IsWithinCluster(const std::string& path) const {
    if (!IsPlainAbsolute(path))
        return false;
    const std::string plain = WithoutSlash(path);
    const TcParentDBInformation& current = owner_.CurrentInventory();
    // With a cluster folder "/data", "/data" itself and anything below it pass.
    for (const std::string& folder : current.ClusterFolders())
        if (IsAtOrBelow(plain, WithoutSlash(folder)))
            return true;
    std::string name, folder;
    int32_t group = 0;
    // With a parameter-group folder "/etc/pg", "/etc/pg/pg_hba.conf" passes, but neither "/etc/pg"
    // itself nor "/etc/pg/sub/x".
    for (const std::string& line : current.FileMap())
        if (ParseFileMapLine(line, name, folder, group) && group == fgParameter &&
            FolderOfPath(plain) == WithoutSlash(folder) && plain != WithoutSlash(folder))
            return true;
    return false;
}

bool TcSimpleDBRestoreImp::CheckTargets(const std::vector<pr::zip::UnpackItem>& items) {
    const pr::zip::Reader& archive = owner_.Archive();
    const auto refuse = [this](const pr::zip::Entry& entry) {
        owner_.Messages().ShowError(
            pr::text::Format(kLeavesCluster, {TcDBRestore::EntryPath(entry).substr(1)}));
        return false;
    };
    std::set<std::string> links;
    for (const pr::zip::UnpackItem& item : items) {
        const pr::zip::Entry& entry = archive.Entries().at(item.index);
        const std::string target = item.target.string();
        // A target is checked before its link text, and the first refused entry ends the check
        // with its name in the error.
        if (!IsWithinCluster(target))
            return refuse(entry);
        if (!entry.IsLink())
            continue;
        // A text supplied in the plan takes precedence over the one in the archive.
        const std::optional<std::string> text = item.linkText ? item.linkText : LinkText(entry);
        if (!text || text->empty())
            return refuse(entry);
        // A relative text is resolved from the link's own folder and normalized: target
        // "/data/pg_tblspc/16384" with text "../../tbs" leads to "/tbs", which must still be
        // within the cluster.
        const std::string leads = text->front() == '/' ? *text : FolderOfPath(target) + "/" + *text;
        if (!IsWithinCluster(fsys::path(leads).lexically_normal().string()))
            return refuse(entry);
        links.insert(WithoutSlash(target));
    }
    // Second pass, once every link is known: a target whose folder, or any folder above it, is a
    // link of the archive would be written through that link, so it is refused.
    for (const pr::zip::UnpackItem& item : items) {
        const std::string target = WithoutSlash(item.target.string());
        // Climbs one folder at a time until "/": for "/data/l/f" it tests "/data/l", then "/data".
        for (std::string above = FolderOfPath(target); above != "/"; above = FolderOfPath(above))
            if (links.count(above) != 0)
                return refuse(archive.Entries().at(item.index));
        Keep(target);
    }
    return true;
}

void TcSimpleDBRestoreImp::Keep(const std::string& path) {
    // Stops at "/" or at the first path already kept, since that path's parents were kept before:
    // "/data/base/1" adds itself, "/data/base", "/data" and "/".
    for (std::string at = WithoutSlash(path); kept_.insert(at).second && at != "/";)
        at = FolderOfPath(at);
}

int32_t TcSimpleDBRestoreImp::GetTotalPercent(int32_t stage, int32_t percent) {
    switch (stage) {
    // Test covers 5 to 25, unpacking 25 to 95, restart 95: unpacking at 50 percent gives 50 * 70 /
    // 100 + 25 = 60.
    case bsInit:
        return 0;
    case bsArchive:
        return percent * 70 / 100 + 25;
    case bsTest:
        return percent * 20 / 100 + 5;
    case bsRestart:
        return 95;
    default:
        pr::RaiseInternalCheck("Розробнику, не додали етап виконання, який не враховується\r\n");
    }
}

int32_t TcSimpleDBRestoreImp::GetDetailPercent(int32_t /*stage*/, int32_t percent) {
    return percent;
}

bool TcSimpleDBRestoreImp::IsHaveRights() {
    const uid_t user = ::geteuid();
    // Root may write anywhere; any other user must own every cluster folder, and a folder that
    // cannot be stat'ed counts as not writable.
    if (user == 0)
        return true;
    for (const std::string& folder : owner_.CurrentInventory().ClusterFolders()) {
        struct stat st {};
        if (::stat(folder.c_str(), &st) != 0 || st.st_uid != user)
            return false;
    }
    return true;
}

void TcSimpleDBRestoreImp::Unpack(const std::vector<pr::zip::UnpackItem>& items) {
    pr::zip::UnpackOptions options;
    // Running as root, restored files get the data directory's owner; otherwise no owner is given
    // to the unpacker.
    if (const auto owner = owner_.RestoredOwner())
        options.owner = pr::zip::UnpackOptions::Owner{owner->first, owner->second};
    pr::zip::Unpack(
        owner_.ArchiveName(), items, options,
        [this](double share) { owner_.UnpackProgress(share); },
        [this] { return owner_.IsUnpackStopRequested(); });
}

void TcSimpleDBRestoreImp::RemoveOthers() {
    for (const std::string& root : owner_.CurrentInventory().ClusterFolders()) {
        TcFileIterator listed;
        listed.Fill(root, {"*"}, true);
        // lstat does not follow links, so a link to a folder is removed as a link and its target
        // is left alone.
        std::string removed; // the last folder removed: what is listed below it went with it
        for (listed.First(); !listed.IsEOF(); listed.Next()) {
            const std::string path = listed.GetCurrent();
            if (kept_.count(path) != 0 || (!removed.empty() && IsAtOrBelow(path, removed)))
                continue;
            struct stat st {};
            // A path that is gone by now, such as one inside a folder removed earlier, is skipped.
            if (::lstat(path.c_str(), &st) != 0)
                continue;
            std::error_code ec;
            if (S_ISDIR(st.st_mode)) {
                fsys::remove_all(path, ec);
                removed = path;
            } else {
                fsys::remove(path, ec);
            }
            // Any removal error ends the restore with an exception naming the path.
            if (ec)
                throw pr::Error("Cannot remove " + path + ": " + ec.message());
        }
    }
}

bool TcSimpleDBRestoreImp::RestoreFiles() {
    // An empty plan gives false and nothing is unpacked or removed.
    if (items_.empty())
        return false;
    // Unpacking comes first and removal second, so only what the restore did not write is removed,
    // and kept_ decides what that is.
    Unpack(items_);
    RemoveOthers();
    return true;
}

// The cluster's files as they lie on disk, the same walk for the running server and the stopped
// one.
#include "SharedCode6/Class/cDBInformation.h"

#include "platform/core/Error.h"
#include "platform/fs/FileSystem.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <dirent.h>
#include <memory>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::vector<std::string> SortedNames(const std::string& folder) {
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), &::closedir);
    if (!dir && errno == ENOENT)
        return {}; // removed by the running server since it was seen
    if (!dir)
        throw pr::Error(pr::fs::FileError("Cannot read the folder", folder, errno));
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The walk of the cluster's folders, one list per group, in the order found.
class FolderWalk {
  public:
    FolderWalk(std::set<std::string> skipped) : skipped_(std::move(skipped)) {}

    // Every folder, file and link under root (not root itself); a group of -1 classifies by the
    // data directory's rules.
    void Walk(const std::string& root, int32_t group) { Visit(root, "", group); }

    const std::vector<std::pair<std::string, std::string>>& Group(int32_t group) const {
        return groups_[static_cast<std::size_t>(group)];
    }

  private:
    void Add(const std::string& root, const std::string& name, int32_t group) {
        groups_[static_cast<std::size_t>(group)].emplace_back(name, root);
    }

    void Visit(const std::string& root, const std::string& relative, int32_t fixedGroup) {
        const auto groupOf = [&](const std::string& rel) {
            return fixedGroup >= 0 ? fixedGroup : ClusterFileGroup(rel);
        };
        if (!relative.empty())
            Add(root, relative + "/", groupOf(relative));
        const std::string folder = relative.empty() ? root : root + "/" + relative;
        for (const std::string& name : SortedNames(folder)) {
            const std::string rel = relative.empty() ? name : relative + "/" + name;
            const std::string path = root + "/" + rel;
            struct stat st {};
            if (::lstat(path.c_str(), &st) != 0) {
                // A running server removes files at any time (temporary files, dropped
                // relations, recycled WAL); the backup walks again once it has stopped.
                if (errno == ENOENT)
                    continue;
                throw pr::Error(pr::fs::FileError("Cannot read", path, errno));
            }
            if (S_ISDIR(st.st_mode)) {
                Visit(root, rel, fixedGroup);
            } else if (S_ISLNK(st.st_mode)) {
                Add(root, rel, groupOf(rel));
                // WAL kept elsewhere belongs to the cluster as much as its link does.
                if (fixedGroup < 0 && rel == "pg_wal") {
                    char target[4096];
                    const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
                    if (n > 0 && target[0] == '/')
                        Visit(std::string(target, static_cast<std::size_t>(n)), "", fgRedoLog);
                }
            } else if (S_ISREG(st.st_mode) && skipped_.count(path) == 0 &&
                       !(fixedGroup < 0 && rel == "postmaster.pid")) {
                Add(root, rel, groupOf(rel));
            }
        }
    }

    std::set<std::string> skipped_;
    std::array<std::vector<std::pair<std::string, std::string>>, 5> groups_;
};

} // namespace

int32_t ClusterFileGroup(const std::string& relative) {
    if (relative == "pg_wal" || relative.rfind("pg_wal/", 0) == 0)
        return fgRedoLog;
    if (relative == "global/pg_control")
        return fgControl;
    return fgData;
}

void TcClusterDBInformation::ReadFilesFromDisk() {
    // The configuration files are listed in their own group wherever they live.
    FolderWalk walk({configFile_, hbaFile_, identFile_, spFile_});
    walk.Walk(oracleHome_, -1);
    for (const std::string& location : tablespaces_)
        walk.Walk(location, fgData);
    fileMap_.clear();
    fullPaths_.clear();
    for (const int32_t group : {fgData, fgRedoLog, fgControl, fgTemporary})
        for (const auto& [name, folder] : walk.Group(group))
            AddFile(name, folder, group);
    AddParameterFiles();
}

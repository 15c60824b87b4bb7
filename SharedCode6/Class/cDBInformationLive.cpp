#include "SharedCode6/Class/cDBInformation.h"

#include "SharedCode6/Lib/uOracleDOA.h"
#include "SharedCode6/Util/uUtilites.h"
#include "platform/core/InternalCheck.h"
#include "platform/db/Error.h"
#include "platform/db/Session.h"
#include "platform/fs/FileSystem.h"
#include "platform/text/Format.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <dirent.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* const kFactsQuery = "select current_database() as db_name,\n"
                                "       current_setting('server_version') as version,\n"
                                "       current_setting('data_directory') as data_directory,\n"
                                "       current_setting('config_file') as config_file,\n"
                                "       current_setting('hba_file') as hba_file,\n"
                                "       current_setting('ident_file') as ident_file";
const char* const kTablespaceQuery =
    "select pg_tablespace_location(oid) as location from pg_tablespace\n"
    " where pg_tablespace_location(oid) <> '' order by oid";
const char* const kNoSettingsRight =
    "Роль %s не може прочитати розташування файлів сервера БД (data_directory, config_file, "
    "hba_file): потрібне членство в ролі pg_read_all_settings";

// "15.5 (Debian 15.5-1)" -> "15.5"
std::string NumericVersion(const std::string& version) {
    const auto end = version.find_first_not_of("0123456789.");
    return version.substr(0, end);
}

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

int32_t GroupOf(const std::string& relative) {
    if (relative == "pg_wal" || relative.rfind("pg_wal/", 0) == 0)
        return fgRedoLog;
    if (relative == "global/pg_control")
        return fgControl;
    return fgData;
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
            return fixedGroup >= 0 ? fixedGroup : GroupOf(rel);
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

TcLiveDBInformation::TcLiveDBInformation(IApplicationParams* messages, pr::db::Session* session)
    : TcParentDBInformation(messages), session_((pr::InternalCheck(session != nullptr), *session)) {
    ReadDatabaseFiles();
}

void TcLiveDBInformation::ReadDatabaseFiles() {
    pr::InternalCheck(session_.Connected());
    ReadServerFacts();
    auto query = OraQueryOpen(kTablespaceQuery, session_);
    for (; !query->Eof(); query->Next())
        tablespaces_.push_back(query->Field("location").AsText());
    ReadFilesFromDisk();
    session_.Disconnect();
}

void TcLiveDBInformation::ReadServerFacts() {
    std::vector<pr::db::Value> facts;
    try {
        facts = OraQueryGetValue(
            kFactsQuery,
            {"db_name", "version", "data_directory", "config_file", "hba_file", "ident_file"},
            session_);
    } catch (const pr::db::Error& e) {
        if (e.SqlState() == "42501")
            throw pr::Error(pr::text::Format(kNoSettingsRight, {session_.UserName()}));
        throw;
    }
    sid_ = facts[0].AsText();
    version_ = NumericVersion(facts[1].AsText());
    oracleHome_ = facts[2].AsText();
    while (oracleHome_.size() > 1 && oracleHome_.back() == '/')
        oracleHome_.pop_back();
    pr::InternalCheck(!oracleHome_.empty() && oracleHome_.front() == '/',
                      "Запит на отримання директорії даних сервера не повертає шляху\r\n");
    configFile_ = facts[3].AsText();
    hbaFile_ = facts[4].AsText();
    identFile_ = facts[5].AsText();
    spFile_ = oracleHome_ + "/postgresql.auto.conf";
    express_ = true;
    host_ = GetLocalComputerName();
}

void TcLiveDBInformation::ReadFilesFromDisk() {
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

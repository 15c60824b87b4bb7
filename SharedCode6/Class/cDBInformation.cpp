/*
 * Builds and parses file-map lines and names the configuration files inside the data directory. It
 * appends entries to the paired map and full-path lists and decides how an archive's inventory can
 * be restored against the current one. TcStaticDBInformation copies the given facts, derives a
 * full path from each map line, then adds the parameter files found on this computer.
 * GetRestoreMode checks the identifier, edition and major version before asking a script generator
 * whether any file must move.
 */
#include "SharedCode6/Class/cDBInformation.h"

#include "SharedCode6/Class/cHostIntf.h"
#include "SharedCode6/Class/cMoveScriptGenerator.h"
#include "SharedCode6/Util/uUtilites.h"
#include "platform/core/InternalCheck.h"
#include "platform/fs/FileSystem.h"
#include "platform/text/Case.h"
#include "platform/text/Format.h"
#include "platform/text/Strings.h"

#include <algorithm>

// Example: name "base/5/1259", folder "/data" and group 0 give "base/5/1259=/data,0".
std::string FileMapLine(const std::string& name, const std::string& folder, int32_t group) {
    return pr::text::Format("%s=%s,%d", {name, folder, group});
}

std::string FileMapPath(const std::string& folder, const std::string& name) {
    return WithSlash(folder) + name;
}

// Worked case: for "a=/x,y,4" the "=" is at 1 and the last comma at 6, giving name "a", folder
// "/x,y" and group 4; the folder is trimmed but the name is not.
bool ParseFileMapLine(const std::string& line, std::string& name, std::string& folder,
                      int32_t& group) {
    const auto equals = line.find('=');
    // The group follows the last comma: a folder may hold commas of its own.
    const auto comma = line.rfind(',');
    if (equals == std::string::npos || comma == std::string::npos || comma < equals)
        return false;
    // Text after the last comma must be a whole integer, so "a=/x," is rejected.
    const auto number = pr::text::TryStrToInt(line.substr(comma + 1));
    if (!number)
        return false;
    name = line.substr(0, equals);
    folder = pr::text::Trim(line.substr(equals + 1, comma - equals - 1));
    group = *number;
    return true;
}

std::vector<std::string> TcParentDBInformation::ClusterFolders() const {
    std::vector<std::string> folders;
    std::string name, folder;
    int32_t group = 0;
    // Unparsable lines and group-4 entries are skipped; the linear search keeps each folder once,
    // at its first position.
    for (const std::string& line : fileMap_)
        if (ParseFileMapLine(line, name, folder, group) && group != fgParameter &&
            std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(folder);
    return folders;
}

bool IsSameMajorVersion(const std::string& a, const std::string& b) {
    // "15.5" and "15" both reduce to "15"; a version with no "." is compared whole, since substr
    // to npos takes everything.
    return pr::text::SameText(a.substr(0, a.find('.')), b.substr(0, b.find('.')));
}

TcParentDBInformation::TcParentDBInformation(IApplicationParams* messages)
    : messages_((pr::InternalCheck(messages != nullptr), *messages)) {}

std::string TcParentDBInformation::GetInitFileName() const {
    return WithSlash(oracleHome_) + "postgresql.conf";
}

std::string TcParentDBInformation::GetPasswordFileName() const {
    return WithSlash(oracleHome_) + "pg_hba.conf";
}

std::string TcParentDBInformation::GetIdentFileName() const {
    return WithSlash(oracleHome_) + "pg_ident.conf";
}

std::string TcParentDBInformation::GetSpFileName() const {
    return WithSlash(oracleHome_) + "postgresql.auto.conf";
}

void TcParentDBInformation::AddFile(const std::string& name, const std::string& folder,
                                    int32_t group) {
    // Both lists grow together, so index i of fileMap_ matches index i of fullPaths_.
    fileMap_.push_back(FileMapLine(name, folder, group));
    fullPaths_.push_back(FileMapPath(folder, name));
}

void TcParentDBInformation::AddParameterFiles() {
    const auto add = [this](const std::string& path) {
        AddFile(NameOf(path), FolderOf(path), fgParameter);
    };
    if (pr::fs::FileExists(GetInitFileName()))
        add(GetInitFileName());
    add(GetPasswordFileName());
    if (pr::fs::FileExists(GetIdentFileName()))
        add(GetIdentFileName());
    if (pr::fs::FileExists(GetSpFileName()))
        add(GetSpFileName());
}

uint8_t TcParentDBInformation::GetRestoreMode(const TcParentDBInformation& current,
                                              std::shared_ptr<TcScriptGenerator>& generator) const {
    // Cleared first, so both refusals and an in-place restore hand back an empty generator.
    generator.reset();
    if (sid_ != current.sid_) {
        messages_.ShowError("Архів не являється архівом бази даних даної програми");
        return kRestoreImpossible;
    }
    if (express_ != current.express_ || !IsSameMajorVersion(version_, current.version_)) {
        messages_.ShowError("Архів зроблений на версії сервера, що відрізняється \r\nвід "
                            "встановленого на комп'ютері ");
        return kRestoreImpossible;
    }
    // Built from this archive's map against the current map; if no script results, the files can
    // go back to their recorded places.
    auto made = std::make_shared<TcScriptGenerator>(fileMap_, current.fileMap_);
    made->GenerateScripts();
    if (!made->IsScriptExists())
        return kRestoreInPlace;
    generator = std::move(made);
    return kRestoreRelocated;
}

TcStaticDBInformation::TcStaticDBInformation(IApplicationParams* messages,
                                             const std::vector<std::string>& fileMap, bool express,
                                             const std::string& host, const std::string& version,
                                             const std::string& oracleHome, const std::string& sid)
    : TcParentDBInformation(messages) {
    pr::InternalCheck(!fileMap.empty() && !sid.empty() && !oracleHome.empty() && !version.empty() &&
                      !host.empty());
    express_ = express;
    host_ = host;
    version_ = version;
    oracleHome_ = oracleHome;
    sid_ = sid;
    fileMap_ = fileMap;
    std::string name, folder;
    int32_t group = 0;
    for (const std::string& line : fileMap_) {
        // Every given line must parse; its group is not range-checked here.
        pr::InternalCheck(ParseFileMapLine(line, name, folder, group));
        fullPaths_.push_back(FileMapPath(folder, name));
    }
    // Appended after the given map, testing existence on this computer under the archive's data
    // directory; the base-class file names are used, since none are overridden here.
    AddParameterFiles();
}

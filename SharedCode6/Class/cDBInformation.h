#pragma once
// The database's file inventory: every file of the cluster with its folder and group, and the
// server's facts, read from the running server (TcLiveDBInformation) or built from an archive's
// information file (TcStaticDBInformation); and the comparison that chooses how an archive is
// restored.
//
// A file-map line is "name=folder,group". The name is the path relative to its folder (the
// data directory, a tablespace location, a configuration folder): "base/5/1259". A folder of
// the cluster is listed as its relative path with a trailing "/" ("pg_notify/"), a walked folder
// itself as "./"; a symbolic link by its own name. The folder has no trailing "/" in groups 0 to
// 3 and one in group 4. The full-path list holds folder + "/" + name for every line
// (FileMapPath). The walked folders themselves are not listed (ClusterFolders names them).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class IApplicationParams;
class TcScriptGenerator;
namespace pr::db {
class Session;
}

// File groups, also the section names of the archive's information file.
enum TFileGroup : int32_t {
    fgData = 0,      // files and folders of the data directory and the tablespaces
    fgRedoLog = 1,   // pg_wal
    fgControl = 2,   // global/pg_control
    fgTemporary = 3, // none on this server
    fgParameter = 4, // postgresql.conf, pg_hba.conf, pg_ident.conf, postgresql.auto.conf
};

// Restore modes answered by GetRestoreMode.
inline constexpr uint8_t kRestoreImpossible = 0;
inline constexpr uint8_t kRestoreInPlace = 2;
inline constexpr uint8_t kRestoreRelocated = 3;

// The group of a path of the data directory (relative to it): pg_wal and what it holds 1,
// global/pg_control 2, anything else 0 (the configuration files are placed by their names).
int32_t ClusterFileGroup(const std::string& relative);

// "name=folder,group".
std::string FileMapLine(const std::string& name, const std::string& folder, int32_t group);
// A file-map line taken apart; false when it is not one.
bool ParseFileMapLine(const std::string& line, std::string& name, std::string& folder,
                      int32_t& group);
// The full name of a map entry: folder, "/", name.
std::string FileMapPath(const std::string& folder, const std::string& name);

class TcParentDBInformation {
  public:
    // The message channel is required (it outlives the inventory).
    explicit TcParentDBInformation(IApplicationParams* messages);
    virtual ~TcParentDBInformation() = default;
    TcParentDBInformation(const TcParentDBInformation&) = delete;
    TcParentDBInformation& operator=(const TcParentDBInformation&) = delete;

    // The database's name; also the service's name, the "%s" of its command templates.
    const std::string& SID() const { return sid_; }
    // The cluster's data directory, without a trailing "/".
    const std::string& OracleHome() const { return oracleHome_; }
    // The server's version, its numeric part ("15.5").
    const std::string& Version() const { return version_; }
    // One edition only: always true.
    bool IsExpress() const { return express_; }
    const std::string& Host() const { return host_; }
    const std::vector<std::string>& FileMap() const { return fileMap_; }
    const std::vector<std::string>& FullPaths() const { return fullPaths_; }
    // The folders the cluster's files are listed in (groups 0 to 3): the data directory, the
    // tablespace locations, WAL kept elsewhere; each once, in map order.
    std::vector<std::string> ClusterFolders() const;

    // The parameter file, the password file, the server parameter file: postgresql.conf,
    // pg_hba.conf and postgresql.auto.conf of the data directory; the live inventory names the
    // files the server uses. pg_ident.conf is listed with them when it exists.
    virtual std::string GetInitFileName() const;
    virtual std::string GetPasswordFileName() const;
    virtual std::string GetIdentFileName() const;
    virtual std::string GetSpFileName() const;

    // Lists the parameter file and the server parameter file when they exist, the password
    // file whether it exists or not, and the ident file when it exists.
    void AddParameterFiles();

    // Called on an archive's inventory with the current one: 0 when the archive cannot be
    // restored here (the reason sent as an error), 2 when its files go back where they were,
    // 3 when they are relocated (the generator then holds the relocations and the targets).
    // The generator's exceptions (EDoesntLikeCntrFile, ...) pass on.
    uint8_t GetRestoreMode(const TcParentDBInformation& current,
                           std::shared_ptr<TcScriptGenerator>& generator) const;

  protected:
    void AddFile(const std::string& name, const std::string& folder, int32_t group);

    IApplicationParams& messages_;
    std::string sid_;
    std::string oracleHome_;
    std::string version_;
    bool express_ = true;
    std::string host_;
    std::vector<std::string> fileMap_;
    std::vector<std::string> fullPaths_;
};

// The inventory of a cluster on this computer: its files walked on disk (the data directory,
// the tablespace locations, WAL kept elsewhere), its configuration files by the names the server
// uses.
class TcClusterDBInformation : public TcParentDBInformation {
  public:
    std::string GetInitFileName() const override { return configFile_; }
    std::string GetPasswordFileName() const override { return hbaFile_; }
    std::string GetIdentFileName() const override { return identFile_; }
    std::string GetSpFileName() const override { return spFile_; }

    // Lists the files again from the folders (no session needed): a server that stops writes
    // and removes files, so a backup lists them once the server is down.
    void ReadFilesFromDisk();

  protected:
    using TcParentDBInformation::TcParentDBInformation;

    std::string configFile_;
    std::string hbaFile_;
    std::string identFile_;
    std::string spFile_;
    std::vector<std::string> tablespaces_;
};

// The inventory of the running server, read over a connected session at construction: the
// server's facts and configuration files from the server (the role needs pg_read_all_settings),
// the files from walking the data directory and the tablespace locations. The session is closed
// at the end.
class TcLiveDBInformation : public TcClusterDBInformation {
  public:
    TcLiveDBInformation(IApplicationParams* messages, pr::db::Session* session);

  private:
    void ReadDatabaseFiles();
    void ReadServerFacts();

    pr::db::Session& session_;
};

// The inventory of a cluster whose server does not answer, read from its data directory as the
// server would find it: the version from PG_VERSION, the tablespaces from the links in
// pg_tblspc, the configuration files from the options of the server's last start
// (postmaster.opts) and its configuration file. The database's name is given. Raises pr::Error
// when the folder holds no cluster.
class TcOfflineDBInformation : public TcClusterDBInformation {
  public:
    TcOfflineDBInformation(IApplicationParams* messages, const std::string& dataDirectory,
                           const std::string& sid);

  private:
    void ReadConfigurationNames();
};

// The inventory of an archive's information file (or of a default layout): the file map as
// given, the full paths derived from it, then the parameter files of its data directory.
class TcStaticDBInformation : public TcParentDBInformation {
  public:
    TcStaticDBInformation(IApplicationParams* messages, const std::vector<std::string>& fileMap,
                          bool express, const std::string& host, const std::string& version,
                          const std::string& oracleHome, const std::string& sid);
};

// Whether the versions' major parts (before the first ".") are equal, ignoring letter case.
bool IsSameMajorVersion(const std::string& a, const std::string& b);

// The server version this program is built and tested for: archives of another major version
// are not restored.
inline constexpr const char* kSupportedServerMajor = "15";
// The data directory of the packaged server's cluster, where the installed-server key names none.
inline constexpr const char* kDefaultDataDirectory = "/var/lib/postgresql/15/main";

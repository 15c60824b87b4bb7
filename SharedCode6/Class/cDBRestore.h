#pragma once
// The restore of a backup archive in place of the cluster: IsPrepare reads the archive's
// information file, compares the archive's inventory with the cluster present now (or, when its
// server does not answer, with what its data directory holds) and decides where every file goes;
// IsExecute tests the archive, stops the server, puts the files back and starts it again.
#include "SharedCode6/Class/cBackupRestoreNew.h"
#include "platform/ini/IniFile.h"

#include <memory>
#include <optional>

class IDBRestoreImp;
class TcScriptGenerator;
namespace pr::zip {
class Reader;
struct Entry;
} // namespace pr::zip

class EBadBackupStructure : public pr::Error {
  public:
    static constexpr const char* kNoInformation = "Разработчику. Архив не содержит файла .inf";
    static constexpr const char* kSeveralInformation =
        "Разработчику. Архив включает несколько файлов .inf";
    using pr::Error::Error;
};

// What an archive's information file says, its defaults filled in.
struct TrArchiveInformation {
    uint64_t sizeMB = 0;
    std::string comment;
    std::string date;
    std::string time;
    std::string programVersion;
    bool express = true;
    std::string home; // the archived cluster's data directory
    std::string sid;
    std::string host;
    std::string version;
    std::vector<std::string> fileGroups; // "name=folder,group"
};

// Reads the information file by the restore's rules; raises EBadArchivIniFile for a file the
// restore cannot use. An archive without file groups gets none here (see DefaultFileMap).
TrArchiveInformation ReadArchiveInformation(const pr::ini::IniFile& information);

// The file map of a cluster at home as the archive holds it, for an information file that lists
// no files: every entry below home, grouped as a cluster's files are.
std::vector<std::string> DefaultFileMap(const std::string& home, const pr::zip::Reader& archive);

class TcDBRestore : public TcBaseBackupRestore {
  public:
    TcDBRestore(std::shared_ptr<IShowProgress> progress, std::shared_ptr<IApplicationParams> params,
                std::shared_ptr<IManageBaseConnect> connect);
    ~TcDBRestore() override;

    // Every check before the server is touched: the archive exists and reads, its information
    // file, the server, the database it is restored onto, and where each of its entries goes
    // (none may leave the cluster's folders). Prepares the object for IsExecute.
    bool IsPrepare(const std::string& archiveName);
    // The restore itself; the server is running again afterwards unless starting it failed.
    bool IsExecute();

    // 0 not possible, 2 the files go back where they were, 3 relocated.
    uint8_t RestoreMode() const { return restoreMode_; }

    bool IsCorrectArchiveName(const std::string& fileName) override;
    // IArchivFileReference: the archive entry's name.
    void GetArchivFileName(uint64_t index, std::string& name) override;
    int32_t GetTotalPercent(int32_t stage, int32_t percent) override;
    int32_t GetDetailPercent(int32_t stage, int32_t percent) override;
    bool IsArchiveCorrect() override;

    // The archive's information file: "backup.inf", or any other ".inf".
    static bool IsInformationEntry(const pr::zip::Entry& entry);
    // Where an entry was archived from: "/" and the entry's name, "/" between folders.
    static std::string EntryPath(const pr::zip::Entry& entry);

    // What the implementors work with.
    const pr::zip::Reader& Archive() const { return *reader_; }
    const TcParentDBInformation& ArchiveInventory() const { return *inventory_; }
    const TcParentDBInformation& CurrentInventory() const { return *current_; }
    TcScriptGenerator* Generator() const { return generator_.get(); }
    // The owner restored files get: the data directory's, when running as root.
    std::optional<std::pair<uint32_t, uint32_t>> RestoredOwner() const;
    // The archiver's progress and stop request, and the server's start, for the unpacking.
    void UnpackProgress(double share);
    bool IsUnpackStopRequested() const { return IsArchiverStopRequested(); }
    bool StartDatabaseServer() { return StartServer(); }
    // A file of the temporary folder named by the pattern, its "%d" a number that keeps this
    // object's files apart from any other's.
    std::string TemporaryName(const std::string& pattern) const;
    // psql of the server folder, else the one on the search path.
    std::string PsqlProgram() const;
    IManageBaseConnect& Connection() { return *connect_; }
    IApplicationParams& Messages() { return *params_; }

  protected:
    std::string ServerDataFolder() const override;

  private:
    bool Prepare();
    void OpenArchive();
    bool LoadArchiveInformation();
    pr::ini::IniFile ReadInformationFile() const;
    void CreateArchiveInventory(const TrArchiveInformation& information);
    bool CheckRestorePossible();
    void GetCurrentInventory(bool connected);
    void BuildOfflineXEInventory();
    void InstanceDBRestoreImplementator();
    bool Execute();
    bool RestoreFiles();
    // Starts the server and tries it; answers result, false when either fails.
    bool Restart(bool result);

    std::unique_ptr<pr::zip::Reader> reader_;
    std::vector<std::string> fileGroups_;
    std::unique_ptr<TcParentDBInformation> current_;
    std::shared_ptr<TcScriptGenerator> generator_;
    std::unique_ptr<IDBRestoreImp> imp_;
    uint8_t restoreMode_ = 0;
    int serial_;
};

#pragma once
// Host-side contracts of a run: the window's executor and the connection manager the backup and
// restore act through.
#include "SharedCode6/Class/cHostIntf.h"
#include "runner/driver/cPatchExecIntf.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class IShowProgress;
class TcDBBackup;
class TcDBRestore;

class IPatchExecutor {
  public:
    virtual ~IPatchExecutor() = default;
    virtual void SetBackupWanted(bool wanted) = 0;
    virtual bool IsBackupWanted() = 0;
    virtual void GetResultFileName(std::string& path) = 0;
    virtual void GetLogText(std::string& text) = 0;
    virtual bool HasErrors() = 0;
    virtual bool Prepare(bool silent) = 0;
    virtual void Execute() = 0;
};

// The connection manager the backup and restore components act through.
class TManageBaseConnect : public IManageBaseConnect {
  public:
    using TCredentialsCallback = std::function<bool(std::string& login, std::string& password)>;

    // The session is required (an internal check otherwise).
    explicit TManageBaseConnect(TOracleSessionEx* session);

    // Empty at creation; set by the owner.
    void SetCredentialsCallback(TCredentialsCallback callback);

    bool IsConnected() override;
    void Disconnect() override;
    void Connect() override;
    TOracleSessionEx& GetSession() override;
    // The managed session's user name and password.
    std::string GetLogin() override;
    std::string GetPassword() override;
    // The callback's answer; without a callback EMustntQuest.
    bool AskCredentials(std::string& login, std::string& password) override;

  private:
    TOracleSessionEx* session_;
    TCredentialsCallback credentials_;
};

// The silent backup around a patch run: prepared at a default archive in the run folder, taken
// when the run starts, restored after a failed run, copied beside a saved error file, deleted
// with the object. An archive the caller names instead (an unattended run's) is the caller's:
// never put over an existing file, nothing asked, and kept after the run. Whenever the executor
// does not want it, every operation does nothing.
class TSilentBackupHelper {
  public:
    static constexpr const char* kDefaultArchive = "UpdateBackup.bkp";
    static constexpr const char* kFolderNotWritable =
        "Директорiя \"%s\" не icнyє або вона недоступна для запису.\r\nОберiть директорiю "
        "для збереження файла резевної копiї.";
    static constexpr const char* kWrongExtension =
        "Операцію перервано. Розширення файла має бути .bkp";
    static constexpr const char* kArchiveFilter = "Архіви БД (*.bkp)|*.bkp|Всі файли (*.*)|*.*";
    static constexpr const char* kArchiveExists =
        "Файл \"%s\" вже існує. Резервну копію не буде записано поверх нього: вкажіть інший файл.";

    // folder: the run folder, with its trailing "/". archive: the caller's file; empty for the
    // default archive in the run folder.
    TSilentBackupHelper(std::shared_ptr<IManageBaseConnect> connect,
                        std::shared_ptr<IApplicationParams> params, IPatchExecutor& executor,
                        std::shared_ptr<IShowProgress> progress, const std::string& folder,
                        const std::string& archive = {});
    // Deletes the archive, wherever it was chosen to be; the caller's stays.
    ~TSilentBackupHelper();
    TSilentBackupHelper(const TSilentBackupHelper&) = delete;
    TSilentBackupHelper& operator=(const TSilentBackupHelper&) = delete;

    // Prepares the backup; when it fails because its folder cannot be written, the user may
    // choose another file, which is then prepared. The caller's archive is refused instead when
    // something is at its place already or its folder cannot be written, and nothing is asked.
    // False: the run must not start (the user has been told why).
    bool PrepareBackup();
    // Takes the backup and reconnects the application's session.
    bool ExecuteBackup();
    // Puts the backup back after a failed run: prepares the restore of the backup's archive
    // and, when that succeeds, restores it.
    bool RestoreBackup();
    // Copies the archive to the target, replacing it; answers whether a copy was made.
    bool CopyBackup(const std::string& target);

    // Creates the folder if needed and writes a probe file into it; otherwise warns.
    bool IsFolderWritable(const std::string& folder);
    // The save dialog for another archive file; false when cancelled or refused.
    bool ChooseArchiveFile();

    TcDBBackup& Backup() { return *backup_; }

  private:
    // The caller's archive: nothing at its place, and a file can be made in its folder.
    bool IsArchivePlaceFree();

    IPatchExecutor& executor_;
    std::shared_ptr<IApplicationParams> params_;
    bool callersArchive_;
    std::shared_ptr<IManageBaseConnect> connect_;
    std::unique_ptr<TcDBBackup> backup_;
    std::unique_ptr<TcDBRestore> restore_;
};

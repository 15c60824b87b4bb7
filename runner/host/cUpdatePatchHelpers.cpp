/*
 * Implements the connection manager the backup and restore work through: a pass-through to one
 * session plus an optional credentials callback. Also implements the silent backup helper, which
 * owns a TcDBBackup and a TcDBRestore sharing that manager, the application params and the
 * progress. The archive name is set in the constructor, and ChooseArchiveFile may later change the
 * backup's name. RestoreBackup reads the backup's current name when it runs, so the restore
 * follows that choice.
 */
#include "runner/host/cUpdatePatchHelpers.h"

#include "SharedCode6/Class/cDBBackup.h"
#include "SharedCode6/Class/cDBRestore.h"
#include "SharedCode6/Class/cProgressControler.h"
#include "SharedCode6/Lib/libDOA.h"
#include "SharedCode6/Lib/uDialogs.h"
#include "SharedCode6/Util/uUtilites.h"
#include "platform/core/InternalCheck.h"
#include "platform/fs/FileSystem.h"
#include "platform/fs/ReplacingFile.h"
#include "platform/text/Format.h"

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

TManageBaseConnect::TManageBaseConnect(TOracleSessionEx* session) : session_(session) {
    pr::InternalCheck(session_ != nullptr);
}

void TManageBaseConnect::SetCredentialsCallback(TCredentialsCallback callback) {
    credentials_ = std::move(callback);
}

bool TManageBaseConnect::IsConnected() {
    return session_->Connected();
}

void TManageBaseConnect::Disconnect() {
    session_->SetConnected(false);
}

void TManageBaseConnect::Connect() {
    session_->SetConnected(true);
}

TOracleSessionEx& TManageBaseConnect::GetSession() {
    return *session_;
}

std::string TManageBaseConnect::GetLogin() {
    return session_->UserName();
}

std::string TManageBaseConnect::GetPassword() {
    return session_->Password();
}

bool TManageBaseConnect::AskCredentials(std::string& login, std::string& password) {
    // Without a callback the request is refused by raising, which keeps a console run's backup
    // from prompting for a password.
    if (!credentials_)
        throw EMustntQuest();
    return credentials_(login, password);
}

// ---- the silent backup around a run

TSilentBackupHelper::TSilentBackupHelper(std::shared_ptr<IManageBaseConnect> connect,
                                         std::shared_ptr<IApplicationParams> params,
                                         IPatchExecutor& executor,
                                         std::shared_ptr<IShowProgress> progress,
                                         const std::string& folder, const std::string& archive)
    : executor_(executor), params_(std::move(params)), callersArchive_(!archive.empty()),
      connect_(std::move(connect)),
      backup_(std::make_unique<TcDBBackup>(progress, params_, connect_)),
      restore_(std::make_unique<TcDBRestore>(std::move(progress), params_, connect_)) {
    // Folder "/run/42/" with no archive gives "/run/42/UpdateBackup.bkp"; the restore starts with
    // the same name.
    backup_->SetArchiveName(callersArchive_ ? archive : folder + kDefaultArchive);
    restore_->SetArchiveName(backup_->ArchiveName());
}

TSilentBackupHelper::~TSilentBackupHelper() {
    // The caller's archive is kept; the default or chosen one is removed, and the error_code
    // overload keeps a missing file from throwing here.
    if (callersArchive_)
        return;
    std::error_code ignored;
    std::filesystem::remove(backup_->ArchiveName(), ignored);
}

bool TSilentBackupHelper::PrepareBackup() {
    // An unwanted backup counts as prepared, so the run may start.
    if (!executor_.IsBackupWanted())
        return true;
    // The caller's archive is never replaced and no other place is offered: an existing file or an
    // unwritable folder refuses the run.
    if (callersArchive_)
        return IsArchivePlaceFree() && backup_->IsPrepare(backup_->ArchiveName(), {});
    if (backup_->IsPrepare(backup_->ArchiveName(), {}))
        return true;
    // A folder that can be written is not why the preparation failed: the run does not start
    // without a backup. Otherwise another place may do.
    if (IsFolderWritable(FolderOf(backup_->ArchiveName())))
        return false;
    // Only an unwritable default folder leads to the save dialog, and the chosen file is prepared
    // again.
    return ChooseArchiveFile() && backup_->IsPrepare(backup_->ArchiveName(), {});
}

bool TSilentBackupHelper::ExecuteBackup() {
    if (!executor_.IsBackupWanted())
        return true;
    // Connect is called whether or not the backup succeeded.
    const bool taken = backup_->IsExecute();
    connect_->Connect();
    return taken;
}

bool TSilentBackupHelper::RestoreBackup() {
    if (!executor_.IsBackupWanted())
        return true;
    // The restore executes only when its preparation on the backup's current archive name
    // succeeds.
    return restore_->IsPrepare(backup_->ArchiveName()) && restore_->IsExecute();
}

bool TSilentBackupHelper::CopyBackup(const std::string& target) {
    // No archive on disk, as before the backup was taken, means no copy.
    if (!executor_.IsBackupWanted() || !pr::fs::FileExists(backup_->ArchiveName()))
        return false;
    try {
        pr::fs::CopyFile(backup_->ArchiveName(), target);
        ::chmod(target.c_str(), 0600); // the copy holds the database as the archive does
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// An archive that was there may be the only good copy left by an earlier run; the server is
// stopped for nothing when the archive cannot be written in the end.
bool TSilentBackupHelper::IsArchivePlaceFree() {
    const std::string& archive = backup_->ArchiveName();
    struct stat st {};
    // lstat, so even a dangling symbolic link at the place counts as taken.
    if (::lstat(archive.c_str(), &st) == 0) {
        params_->ShowError(pr::text::Format(kArchiveExists, {archive}));
        return false;
    }
    try {
        // Made as the archive will be: a new private file beside it, removed unwritten.
        pr::fs::ReplacingFile probe(archive);
    } catch (const std::exception& e) {
        params_->ShowError(pr::text::Format(kFolderNotWritable, {FolderOf(archive)}) + "\r\n" +
                           e.what());
        return false;
    }
    return true;
}

bool TSilentBackupHelper::IsFolderWritable(const std::string& folder) {
    bool writable = false;
    try {
        pr::fs::CreateFolder(folder);
        // A missing trailing slash is added: "/tmp" and "/tmp/" both probe "/tmp/foo.tmp".
        const std::string probe = (folder.ends_with("/") ? folder : folder + "/") + "foo.tmp";
        pr::fs::WriteFile(probe, probe);
        // Writable only when the probe could also be removed; any exception leaves it false and
        // brings the same warning.
        writable = ::unlink(probe.c_str()) == 0;
    } catch (const std::exception&) {
    }
    if (!writable)
        TDialogs::MessageDialog(pr::text::Format(kFolderNotWritable, {folder}),
                                TMsgDlgType::Warning, {TMsgDlgBtn::OK});
    return writable;
}

bool TSilentBackupHelper::ChooseArchiveFile() {
    const std::string current = backup_->ArchiveName();
    // "/run/42/UpdateBackup.bkp" offers the name "UpdateBackup.bkp"; a name without a slash is
    // offered whole.
    const auto slash = current.rfind('/');
    TSaveFileRequest request;
    request.Folder = FolderOf(current);
    request.FileName = slash == std::string::npos ? current : current.substr(slash + 1);
    request.Filter = kArchiveFilter;
    request.DefaultExt = "bkp";
    std::string chosen;
    if (!TDialogs::AskSaveFile(request, chosen))
        return false;
    // The comparison is exact, so a name ending in ".BKP" is refused.
    if (std::filesystem::path(chosen).extension() != ".bkp") {
        TDialogs::MessageDialog(kWrongExtension, TMsgDlgType::Error, {TMsgDlgBtn::OK});
        return false;
    }
    if (!IsFolderWritable(FolderOf(chosen)))
        return false;
    // Only a checked choice replaces the archive name; PrepareBackup then prepares it again.
    backup_->SetArchiveName(chosen);
    return true;
}

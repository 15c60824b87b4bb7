/*
 * Implements the shared base of backup and restore: it re-asks credentials for the own session,
 * keeps the archiver's run flags, forwards progress, checks the archive and closes a prepare or
 * execute step in one uniform way. The archiver reports progress through DoTotalPercentDone. On
 * the user's cancel it raises the archiver's cancel exception. Once the error handler holds an
 * error, it instead sets the stop request, and TestArchive and CheckArchiveFile read these flags
 * back. The flags and the errors stay on the object, so BeginArchiverRun must come before each
 * archiver run and ResetArchiveErrors before each operation.
 */
#include "SharedCode6/Class/cBackupRestoreNew.h"

#include "SharedCode6/Lib/uDialogs.h"
#include "platform/core/InternalCheck.h"
#include "platform/db/Session.h"
#include "platform/zip/ArchiveCheck.h"
#include "platform/zip/Error.h"

// The comma expression runs the internal check before connect is dereferenced, so a null pointer
// fails the check instead of binding a reference. Login and password are copied from the manager
// as they stand at construction.
TcDataConnect::TcDataConnect(IManageBaseConnect* connect)
    : connect_((pr::InternalCheck(connect != nullptr), *connect)), login_(connect->GetLogin()),
      password_(connect->GetPassword()) {}

void TcDataConnect::AskConnectParams() {
    // Pre-increment counts this refusal first. Calls one and two ask again, and the third call
    // (failed_ becomes 3) raises without asking. The counter is never reset, so it spans every
    // logon of the object.
    if (++failed_ > 2)
        throw EManyWrongAnswers();
    if (!connect_.AskCredentials(login_, password_))
        throw EUserRejectQuest();
}

// credentials_ is declared after connect_, so connect_ already holds the moved pointer when
// credentials_ reads it. The order of declarations decides this, not the order of this list.
TcBaseBackupRestore::TcBaseBackupRestore(std::shared_ptr<IShowProgress> progress,
                                         std::shared_ptr<IApplicationParams> params,
                                         std::shared_ptr<IManageBaseConnect> connect)
    : progress_(std::move(progress)), connect_(std::move(connect)), params_(std::move(params)),
      credentials_(connect_.get()) {
    pr::InternalCheck(params_ != nullptr);
    if (!progress_)
        progress_ = CreateNullShowProgress();
    // The server key is read once here, and an empty key fails the check at construction, so later
    // registry and service calls can rely on it.
    params_->GetServerRegistryKey(serverKey_);
    pr::InternalCheck(!serverKey_.empty());
}

TcBaseBackupRestore::~TcBaseBackupRestore() = default;

std::string TcBaseBackupRestore::GetServiceName() {
    // Needs the inventory that preparation creates; calling this before it exists fails the
    // internal check.
    pr::InternalCheck(inventory_ != nullptr && !inventory_->SID().empty());
    return inventory_->SID();
}

void TcBaseBackupRestore::CancelArchiveOperation() {
    // archiveValid_ is cleared together with the stop request, so a run cut short is never taken
    // as a valid archive.
    archiveValid_ = false;
    stopRequested_ = true;
}

void TcBaseBackupRestore::BeginArchiverRun() {
    stopRequested_ = false;
    userStopped_ = false;
}

void TcBaseBackupRestore::ResetArchiveErrors() {
    errors_ = TcBadArchivHandler();
    errors_.SetArchivFileReference(this);
}

void TcBaseBackupRestore::DoTotalPercentDone(int32_t percent) {
    // The user's cancel is checked before the error state and is raised as the archiver's cancel
    // exception, with userStopped_ marking it as the user's. TestArchive tells the two kinds of
    // stop apart by that flag.
    if (progress_->IsCancelled()) {
        userStopped_ = true;
        throw pr::zip::Cancelled("Операцію відмінено");
    }
    // A recorded error does not raise. It only sets the stop request, which the archiver polls
    // through IsArchiverStopRequested, and the bars stay where they are.
    if (errors_.HasError()) {
        CancelArchiveOperation();
        return;
    }
    progress_->SetDetailPosition(GetDetailPercent(stage_, percent));
    progress_->SetTotalPosition(GetTotalPercent(stage_, percent));
    // Pending UI messages are processed so the display repaints and a cancel can be seen on the
    // next call.
    TDialogs::ProcessMessages();
}

bool TcBaseBackupRestore::TestArchive() {
    BeginArchiverRun();
    try {
        // True means only that the test ran to its end; the outcome is in archiveValid_, so
        // callers read both, as the backup's TestArchive() && archiveValid_ does.
        archiveValid_ = IsArchiveCorrect();
        return true;
    } catch (const pr::zip::Cancelled&) {
        // A stop the error handler asked for is no stop of the user's.
        if (userStopped_)
            AddLog("Операцію перервано користувачем.");
        CancelArchiveOperation();
        return false;
    }
}

bool TcBaseBackupRestore::CheckArchiveFile(
    const std::function<void(uint64_t index, const std::string& name)>& onDamaged) {
    // sound turns false on any damaged entry, so a container that is whole but holds one bad entry
    // still answers false.
    bool sound = true;
    const pr::zip::ArchiveDamage damage = pr::zip::CheckArchive(
        archiveName_, {},
        [&](const pr::zip::CheckFailure& failure) {
            sound = false;
            if (onDamaged)
                onDamaged(failure.index, failure.name);
            errors_.DoBadCRC(failure.index);
        },
        [this](double done) { DoTotalPercentDone(static_cast<int32_t>(done * 100)); },
        [this] { return IsArchiverStopRequested(); });
    // Damage of the archive as a whole goes to the error handler as an incomplete-zip mode.
    // Damaged entries were already recorded by the failure callback.
    if (damage == pr::zip::ArchiveDamage::NotZip)
        errors_.DoInCompleteZip(TIncompleteZipMode::NotZip);
    else if (damage == pr::zip::ArchiveDamage::Incomplete)
        errors_.DoInCompleteZip(TIncompleteZipMode::Damaged);
    return damage == pr::zip::ArchiveDamage::None && sound;
}

bool TcBaseBackupRestore::Conclude(const std::function<bool()>& body,
                                   const std::function<std::string()>& done,
                                   const std::string& failed, bool endProgress) {
    bool result = false;
    try {
        result = body();
    } catch (...) {
        if (endProgress)
            progress_->EndProgress();
        ShowError(failed);
        throw;
    }
    if (endProgress)
        progress_->EndProgress();
    // done() is called only on success, so it may build its text from state the body produced,
    // such as the backup's archive summary.
    if (result)
        AddLog(done());
    else
        ShowError(failed);
    return result;
}

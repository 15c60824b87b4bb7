/*
 * Wraps a run in a silent backup. The constructor picks how the backup reports: through a console
 * channel, or through the window's connection and progress. It then builds one
 * TSilentBackupHelper. Prepare, TakeStep and, after a failed run, RestoreStep drive that helper in
 * that order and fill the backup and restore records. Each step checks executor_.IsBackupWanted()
 * and channel_ to decide whether it acts and whether its lines go to the presentation, the channel
 * or dialogs. Refuse and KeepLog write into the result archive only for console runs.
 */
#include "runner/host/cRunSafetyNet.h"

#include "SharedCode6/Class/cDBBackup.h"
#include "SharedCode6/Lib/uDialogs.h"
#include "platform/text/Strings.h"
#include "runner/host/cRunLog.h"
#include "runner/host/cStopSignals.h"
#include "runner/host/fMainPatchExecuteConnect.h"

#include <chrono>
#include <filesystem>
#include <vector>

namespace {

// Uses the steady clock so a change of wall time during a long backup does not skew the record;
// 1500 ms gives 1.5.
double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

std::string BackupStepText(bool taken) {
    return taken ? "Підготовано резервну копію БД." : "Резервне копіювання не виконано.";
}

// In the restored case, the two lines of the message are split by CR LF, as the records' reasons
// are.
std::string FailureStepText(bool restored) {
    return restored ? "При модифікації виникли помилки!\r\nБазу данних успішно відновлено з "
                      "резервної копії."
                    : "При модифікації виникли помилки.";
}

TcRunSafetyNet::TcRunSafetyNet(const TRunMode& mode, IPatchExecutor& executor,
                               const std::shared_ptr<TcPatchExecutorConnection>& connection,
                               std::shared_ptr<IProgressUpdater> presentation,
                               std::shared_ptr<IShowProgress> progress, TcRunLog& log,
                               const std::string& folder)
    : executor_(executor), log_(log), presentation_(std::move(presentation)) {
    // The helper takes the run's archive choice, mode.BackupArchive, and the channel serves as
    // both its application params and its progress. Its connection manager has no credentials
    // callback, so a password request raises EMustntQuest instead of showing anything.
    if (mode.IsConsole) {
        // Nobody to ask for another password: the backup logs on as the run did, or fails.
        channel_ = std::make_shared<TcConsoleBackupChannel>(presentation_, log);
        helper_ = std::make_unique<TSilentBackupHelper>(
            std::make_shared<TManageBaseConnect>(&connection->GetSession()), channel_, executor,
            channel_, folder, mode.BackupArchive);
    } else {
        // A window run always gets the default archive in the run folder, and the window's
        // connection answers for dialogs.
        helper_ = std::make_unique<TSilentBackupHelper>(
            connection->MakeManageBaseConnect(), connection, executor, std::move(progress), folder);
    }
    // Records stay NotRequested unless the mode takes a backup; the archive name is read now so
    // the report can name it even when the run ends before the backup step.
    if (mode.TakesBackup) {
        backup_.Outcome = TNetOutcome::NotRun;
        backup_.Archive = helper_->Backup().ArchiveName();
        restore_.Outcome = TNetOutcome::NotRun;
    }
}

void TcRunSafetyNet::SetPresentation(std::shared_ptr<IProgressUpdater> presentation) {
    presentation_ = std::move(presentation);
    // The channel keeps its own pointer to the presentation, so it is told too; otherwise its
    // captions would keep going to the replaced one.
    if (channel_)
        channel_->SetPresentation(presentation_);
}

bool TcRunSafetyNet::Prepare() {
    // The preparation is cancellable by a stop request, as the backup itself is.
    if (channel_)
        channel_->Begin(true);
    bool prepared = false;
    // A raised error counts as a failed preparation: prepared stays false, and the message goes to
    // the channel or, in a window, to an error dialog.
    try {
        prepared = helper_->PrepareBackup();
    } catch (const std::exception& e) {
        if (channel_)
            channel_->ShowError(e.what());
        else
            TDialogs::MessageDialog(e.what(), TMsgDlgType::Error, {TMsgDlgBtn::OK});
    }
    // The estimate and free space are recorded whether or not the preparation succeeded.
    if (executor_.IsBackupWanted()) {
        backup_.EstimateMB = helper_->Backup().ArchiveEstimateMB();
        backup_.FreeMB = helper_->Backup().FreeSpaceMB();
        if (!prepared) {
            backup_.Outcome = TNetOutcome::Failed;
            backup_.Reason = BackupFailure();
        }
    }
    return prepared;
}

bool TcRunSafetyNet::TakeStep() {
    // A run stopped before its backup is not worth stopping the server for.
    const bool taken = executor_.IsBackupWanted() && Run(backup_, true, [this] {
                           // Short-circuits: once a stop signal came, ExecuteBackup is not called,
                           // the record gets Failed and its reason carries the signal's text.
                           return !TcStopSignals::Received() && helper_->ExecuteBackup();
                       });
    if (taken) {
        std::error_code error;
        const auto bytes = std::filesystem::file_size(backup_.Archive, error);
        // The size is best effort: a file_size error leaves Bytes empty and does not fail a backup
        // that was taken.
        if (!error)
            backup_.Bytes = bytes;
        if (channel_)
            presentation_->AddMessage(BackupStepText(true));
    } else if (executor_.IsBackupWanted()) {
        backup_.Reason = BackupFailure();
    }
    // The log gets a line in every case, including when no backup was wanted.
    log_.AddLine(BackupStepText(taken));
    return taken;
}

std::string TcRunSafetyNet::Refuse() {
    // Window runs return empty because their dialogs already told the user; the reason returned is
    // the one Prepare or TakeStep stored.
    if (!channel_)
        return {};
    presentation_->AddMessage(backup_.Reason);
    log_.AddResultFile("Error.txt", backup_.Reason);
    KeepLog();
    return backup_.Reason;
}

bool TcRunSafetyNet::RestoreStep() {
    if (!executor_.IsBackupWanted())
        return false;
    bool restored = false;
    try {
        restored = Run(restore_, false, [this] { return helper_->RestoreBackup(); });
    } catch (const std::exception& e) {
        // A window's restore that raised did not put the database back: its reason goes where
        // the run's messages go.
        presentation_->AddMessage(e.what());
    }
    // Console runs only: a failed restore's reason is what the channel collected, and the failure
    // line follows in both cases.
    if (channel_) {
        if (!restored) {
            restore_.Reason = channel_->Errors();
            if (!restore_.Reason.empty())
                presentation_->AddMessage(restore_.Reason);
        }
        presentation_->AddMessage(FailureStepText(restored));
    }
    return restored;
}

void TcRunSafetyNet::KeepLog() {
    if (channel_ && executor_.IsBackupWanted())
        log_.AddResultFile("Backup.txt", channel_->Text());
}

bool TcRunSafetyNet::Run(TNetRecord& record, bool cancellable,
                         const std::function<bool()>& operation) {
    // Held across the operation and its error reporting, so a second signal cannot end the process
    // while the server may be stopped.
    const TcStopSignals::THold hold;
    // The backup passes true and the restore false, so only the backup may be ended by a stop
    // request.
    if (channel_)
        channel_->Begin(cancellable);
    const auto start = std::chrono::steady_clock::now();
    bool done = false;
    try {
        done = operation();
    } catch (const std::exception& e) {
        if (!channel_)
            throw;
        channel_->ShowError(e.what());
    }
    // An operation that ran 12.3 s records Seconds = 12.3 and Done or Failed by its return value.
    record.Seconds = SecondsSince(start);
    record.Outcome = done ? TNetOutcome::Done : TNetOutcome::Failed;
    return done;
}

bool TcRunSafetyNet::Copy(const std::string& target) {
    return helper_->CopyBackup(target);
}

std::string TcRunSafetyNet::BackupFailure() const {
    std::vector<std::string> lines;
    if (channel_ && !channel_->Errors().empty())
        lines.push_back(channel_->Errors());
    if (TcStopSignals::Received())
        lines.push_back(TcStopSignals::StopText());
    lines.emplace_back(BackupStepText(false));
    // Lines come as channel errors, stop text, then the step line; trimming the right end drops
    // any trailing line break.
    return pr::text::TrimRight(pr::text::JoinLinesCrLf(lines));
}

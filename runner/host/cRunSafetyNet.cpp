#include "runner/host/cRunSafetyNet.h"

#include "SharedCode6/Class/cDBBackup.h"
#include "SharedCode6/Lib/uDialogs.h"
#include "platform/text/Strings.h"
#include "runner/host/cStopSignals.h"
#include "runner/host/fMainPatchExecuteConnect.h"

#include <chrono>
#include <filesystem>
#include <vector>

namespace {

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

std::string BackupStepText(bool taken) {
    return taken ? "Підготовано резервну копію БД." : "Резервне копіювання не виконано.";
}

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
    : executor_(executor) {
    if (mode.IsConsole) {
        // Nobody to ask for another password: the backup logs on as the run did, or fails.
        channel_ = std::make_shared<TcConsoleBackupChannel>(std::move(presentation), log);
        helper_ = std::make_unique<TSilentBackupHelper>(
            std::make_shared<TManageBaseConnect>(&connection->GetSession()), channel_, executor,
            channel_, folder, mode.BackupArchive);
    } else {
        helper_ = std::make_unique<TSilentBackupHelper>(
            connection->MakeManageBaseConnect(), connection, executor, std::move(progress), folder);
    }
    if (mode.TakesBackup) {
        backup_.Outcome = TNetOutcome::NotRun;
        backup_.Archive = helper_->Backup().ArchiveName();
        restore_.Outcome = TNetOutcome::NotRun;
    }
}

void TcRunSafetyNet::SetPresentation(std::shared_ptr<IProgressUpdater> presentation) {
    if (channel_)
        channel_->SetPresentation(std::move(presentation));
}

bool TcRunSafetyNet::Prepare() {
    if (channel_)
        channel_->Begin(true);
    bool prepared = false;
    try {
        prepared = helper_->PrepareBackup();
    } catch (const std::exception& e) {
        if (channel_)
            channel_->ShowError(e.what());
        else
            TDialogs::MessageDialog(e.what(), TMsgDlgType::Error, {TMsgDlgBtn::OK});
    }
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

bool TcRunSafetyNet::Take() {
    if (!executor_.IsBackupWanted())
        return false;
    // A run stopped before its backup is not worth stopping the server for.
    const bool taken = Run(
        backup_, true, [this] { return !TcStopSignals::Received() && helper_->ExecuteBackup(); });
    if (taken) {
        std::error_code error;
        const auto bytes = std::filesystem::file_size(backup_.Archive, error);
        if (!error)
            backup_.Bytes = bytes;
    } else {
        backup_.Reason = BackupFailure();
    }
    return taken;
}

bool TcRunSafetyNet::Restore() {
    if (!executor_.IsBackupWanted())
        return false;
    const bool restored = Run(restore_, false, [this] { return helper_->RestoreBackup(); });
    if (!restored && channel_)
        restore_.Reason = channel_->Errors();
    return restored;
}

bool TcRunSafetyNet::Run(TNetRecord& record, bool cancellable,
                         const std::function<bool()>& operation) {
    const TcStopSignals::THold hold;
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
    record.Seconds = SecondsSince(start);
    record.Outcome = done ? TNetOutcome::Done : TNetOutcome::Failed;
    return done;
}

bool TcRunSafetyNet::Copy(const std::string& target) {
    return helper_->CopyBackup(target);
}

std::string TcRunSafetyNet::LogText() const {
    return channel_ ? channel_->Text() : std::string();
}

std::string TcRunSafetyNet::BackupFailure() const {
    std::vector<std::string> lines;
    if (channel_ && !channel_->Errors().empty())
        lines.push_back(channel_->Errors());
    if (TcStopSignals::Received())
        lines.push_back(TcStopSignals::StopText());
    lines.emplace_back(BackupStepText(false));
    return pr::text::TrimRight(pr::text::JoinLinesCrLf(lines));
}

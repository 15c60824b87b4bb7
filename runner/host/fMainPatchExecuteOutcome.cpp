/*
 * Provides the steps around the run: logging whether a backup was taken, the restore after a
 * failure, and the endings for success and failure. backupWanted_ gates both the backup and the
 * restore. The "restored" failure text appears only when RestoreSilentBackup answers true.
 * HandleFailure sends the plug-in one event before the restore and one after it. It then leaves
 * the window with its details opened and the log-file hint added.
 */
#include "runner/host/fMainPatchExecute.h"

#include "SharedCode6/Lib/uDialogs.h"
#include "runner/host/cUpdateHandlerMethodMapper.h"
#include "runner/host/uProcessState.h"

// The steps around the run: the backup before it, and success or failure after it.

namespace {

const char* const kLogFileHint =
    "Для подолання проблеми передайте файл %LOG_FILE% до технічної підтримки.";

std::string BackupStepText(bool backupTaken) {
    return backupTaken ? "Підготовано резервну копію БД." : "Резервне копіювання не виконано.";
}

std::string FailureStepText(bool restored) {
    return restored ? "При модифікації виникли помилки!\r\nБазу данних успішно відновлено з "
                      "резервної копії."
                    : "При модифікації виникли помилки.";
}

} // namespace

// The silent backup is not available yet: it is never taken, so a run never claims one and
// never restores one.
bool TcPatchExecutor::PrepareSilentBackup() {
    return true;
}

bool TcPatchExecutor::ExecuteSilentBackup() {
    return false;
}

bool TcPatchExecutor::RestoreSilentBackup() {
    return false;
}

bool TcPatchExecutor::CopySilentBackup(const std::string& /*target*/) {
    return false;
}

void TcPatchExecutor::TakeBackupStep() {
    // Short-circuits: no backup is attempted when none is wanted.
    const bool taken = backupWanted_ && ExecuteSilentBackup();
    AddLogLine(BackupStepText(taken));
}

void TcPatchExecutor::FailureStep() {
    const bool restored = backupWanted_ && RestoreSilentBackup();
    // A console run gets only the status line, not a dialog.
    if (!ConsoleRunActive)
        ShowErrorDialog(FailureStepText(restored));
    ShowStatus(FailureStepText(restored));
}

void TcPatchExecutor::HandleSuccess() {
    HandlePluginEvent(heRunSucceeded, false);
    view_.HideWindow();
    if (!ConsoleRunActive)
        TDialogs::MessageDialog("Модифікація успішно виконана", TMsgDlgType::Information,
                                {TMsgDlgBtn::OK});
    view_.CloseWindow();
}

void TcPatchExecutor::HandleFailure() {
    HandlePluginEvent(heFailedBeforeRestore, false);
    // The restore runs under the progress display, between the two failure events.
    RunWithProgress([this] { FailureStep(); });
    HandlePluginEvent(heFailedAfterRestore, false);
    // The details are forced open so the log stays visible. Disabling them afterwards keeps the
    // user from collapsing the log.
    if (!view_.IsDetailsPressed())
        view_.SetDetailsPressed(true);
    AddLogLine(ReplacePlaceholders(kLogFileHint, {{"%LOG_FILE%", ResultFileName()}}));
    view_.SetDetailsEnabled(false);
}

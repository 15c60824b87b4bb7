/*
 * Keeps the run log and lets the user save the result archive as an error file. AddLogLine writes
 * each line to the stored log and to the view. ShowStatus also sets the view's status text.
 * SaveErrorFile asks where to save, tries a backup copy next to that file, copies the archive and
 * reports the outcome in the log or a dialog. errorFileSaved_ links SaveLogClicked and CloseQuery,
 * so the leave reminder appears only while a run with errors has no saved error file.
 */
#include "runner/host/fMainPatchExecute.h"

#include "SharedCode6/Lib/uDialogs.h"
#include "SharedCode6/Util/uUtilites.h"
#include "platform/fs/FileSystem.h"
#include "platform/text/Format.h"
#include "runner/host/cResultArchive.h"
#include "runner/package/cIniSectionContainer.h"

#include <ctime>

using pr::text::Format;

namespace {

const char* const kLeaveReminder =
    "Увага!\r\nПри модифікації виникли помилки.\r\nПісля виходу з програми журнал виконання "
    "модифікації буде видалено, тому\r\nрекомендується зберегти файл помилки зараз.";

std::string ShortDate() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[48];
    // tm_mon counts from zero and tm_year from 1900, hence the +1 and +1900. The text has the form
    // dd.mm.yyyy.
    std::snprintf(text, sizeof text, "%02d.%02d.%04d", local.tm_mday, local.tm_mon + 1,
                  local.tm_year + 1900);
    return text;
}

} // namespace

// The run log, the result archive, the error file and the leave reminder.

void TcPatchExecutor::ShowErrorDialog(const std::string& text) {
    TDialogs::MessageDialog(text, TMsgDlgType::Error, {TMsgDlgBtn::OK});
}

void TcPatchExecutor::AddLogLine(const std::string& text) {
    log_.push_back(text);
    view_.AddLogLine(text);
}

void TcPatchExecutor::ShowStatus(const std::string& text) {
    view_.SetStatusText(text);
    AddLogLine(text);
}

void TcPatchExecutor::AddResultFile(const std::string& baseName, const std::string& text) {
    AddResultEntry(ResultFileName(), baseName, text);
}

bool TcPatchExecutor::SaveErrorFile() {
    std::string path;
    if (!TDialogs::AskSaveFile("Збереження файлу помилку", ExecutableFolder(), "patch.pdt.out",
                               path))
        return false;
    if (!IsCanWriteFile(path))
        return false;
    TDialogs::ShowWait("Збереження архівної копії...");
    const std::string backupCopy =
        FolderOf(path) + "Backup_" + params_->SchemeLogin + ShortDate() + ".bkp";
    // The backup copy is attempted before the archive copy. If it fails, the error file is still
    // saved.
    const bool backupCopied = CopySilentBackup(backupCopy);
    TDialogs::SetWaitText("Збереження файлу помилки...");
    bool saved = false;
    try {
        // Any std::exception from the copy becomes saved == false.
        pr::fs::CopyFile(ResultFileName(), path);
        saved = true;
    } catch (const std::exception&) {
    }
    if (saved) {
        AddLogLine(Format("Файл помилки збережено в %s", {path}));
        // Only a copy that was made is reported.
        if (backupCopied)
            AddLogLine(Format("Резервна копія БД збережена в %s", {backupCopy}));
    } else {
        // The wait box is hidden before the error dialog opens. The final HideWait covers the
        // success path.
        TDialogs::HideWait();
        const std::string message =
            Format("Помилка збереження файлу помилки!\r\nФайл помилки %s не збережено.", {path});
        ShowErrorDialog(message);
        AddLogLine(message);
    }
    TDialogs::HideWait();
    return saved;
}

void TcPatchExecutor::SaveLogClicked() {
    if (SaveErrorFile())
        errorFileSaved_ = true;
}

bool TcPatchExecutor::CloseQuery() {
    // With no errors, or with the error file already saved, the window closes without the
    // reminder.
    if (!HasErrors() || errorFileSaved_)
        return true;
    const int32_t answer = TDialogs::MessageDialogButtons(kLeaveReminder, TMsgDlgType::Confirmation,
                                                          {kLeaveSaveButton, kLeaveExitButton});
    if (answer == kLeaveSaveResult) {
        // A cancelled or failed save keeps the window open.
        errorFileSaved_ = SaveErrorFile();
        return errorFileSaved_;
    }
    // Only the exit button closes the window. Any other answer keeps it open.
    return answer == kLeaveExitResult;
}

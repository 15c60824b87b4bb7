/*
 * Keeps the run's log lines in memory and mirrors each one to the view. It also adds entries to
 * the result archive through AddResultEntry. Saving the error file asks for a target and copies
 * the silent backup beside it through the caller's function. It then copies the archive and logs
 * the outcome. A successful save is remembered in errorFileSaved_, which lets a later close pass
 * without the reminder.
 */
#include "runner/host/cRunLog.h"

#include "SharedCode6/Lib/uDialogs.h"
#include "SharedCode6/Util/uUtilites.h"
#include "platform/fs/FileSystem.h"
#include "platform/text/Format.h"
#include "platform/text/Strings.h"
#include "platform/text/Time.h"
#include "runner/host/cResultArchive.h"

#include <ctime>

using pr::text::Format;

namespace {

const char* const kLeaveReminder =
    "Увага!\r\nПри модифікації виникли помилки.\r\nПісля виходу з програми журнал виконання "
    "модифікації буде видалено, тому\r\nрекомендується зберегти файл помилки зараз.";

} // namespace

TcRunLog::TcRunLog(IPatchExecutorView& view, std::string resultFile)
    : view_(view), resultFile_(std::move(resultFile)) {}

int32_t TcRunLog::AddLine(const std::string& text) {
    lines_.push_back(text);
    view_.AddLogLine(text);
    // The index counts from zero, so the first line answers 0.
    return static_cast<int32_t>(lines_.size()) - 1;
}

std::string TcRunLog::Text() const {
    return pr::text::JoinLinesCrLf(lines_);
}

void TcRunLog::AddResultFile(const std::string& baseName, const std::string& text) {
    AddResultEntry(resultFile_, baseName, text);
}

bool TcRunLog::SaveErrorFile(const std::string& schemeLogin, const TBackupCopy& copyBackup) {
    std::string path;
    if (!TDialogs::AskSaveFile("Збереження файлу помилку", ExecutableFolder(), "patch.pdt.out",
                               path))
        return false;
    // A target that cannot be written ends the flow before the wait dialog or the backup copy.
    if (!IsCanWriteFile(path))
        return false;
    TDialogs::ShowWait("Збереження архівної копії...");
    const std::string today = pr::text::ShortDate(pr::text::LocalTime(std::time(nullptr)));
    // The backup name joins the chosen file's folder, "Backup_", the schema login, the local short
    // date and ".bkp".
    const std::string backupCopy = FolderOf(path) + "Backup_" + schemeLogin + today + ".bkp";
    const bool backupCopied = copyBackup(backupCopy);
    TDialogs::SetWaitText("Збереження файлу помилки...");
    bool saved = false;
    try {
        pr::fs::CopyFile(resultFile_, path);
        saved = true;
    } catch (const std::exception&) {
    }
    if (saved) {
        AddLine(Format("Файл помилки збережено в %s", {path}));
        // Only a copy that was made is reported.
        if (backupCopied)
            AddLine(Format("Резервна копія БД збережена в %s", {backupCopy}));
    } else {
        TDialogs::HideWait();
        const std::string message =
            Format("Помилка збереження файлу помилки!\r\nФайл помилки %s не збережено.", {path});
        TDialogs::MessageDialog(message, TMsgDlgType::Error, {TMsgDlgBtn::OK});
        AddLine(message);
    }
    TDialogs::HideWait();
    return saved;
}

void TcRunLog::SaveLogClicked(const std::string& schemeLogin, const TBackupCopy& copyBackup) {
    if (SaveErrorFile(schemeLogin, copyBackup))
        errorFileSaved_ = true;
}

bool TcRunLog::CloseQuery(bool hasErrors, const std::string& schemeLogin,
                          const TBackupCopy& copyBackup) {
    // Without errors, or with the file already saved, the window closes at once.
    if (!hasErrors || errorFileSaved_)
        return true;
    const int32_t answer = TDialogs::MessageDialogButtons(kLeaveReminder, TMsgDlgType::Confirmation,
                                                          {kLeaveSaveButton, kLeaveExitButton});
    if (answer == kLeaveSaveResult) {
        errorFileSaved_ = SaveErrorFile(schemeLogin, copyBackup);
        return errorFileSaved_;
    }
    // Any answer other than the two buttons keeps the window open.
    return answer == kLeaveExitResult;
}

#include "runner/host/fMainPatchExecute.h"

#include "SharedCode6/Lib/uDialogs.h"
#include "platform/core/InternalCheck.h"
#include "platform/core/ScopeExit.h"
#include "platform/text/Format.h"
#include "platform/text/Strings.h"
#include "runner/host/cFreeSpaceCheck.h"
#include "runner/host/cStopSignals.h"
#include "runner/host/dataMain.h"
#include "runner/package/cRunnerPath.h"
#include "runner/steps/cUpdateUtils.h"

namespace {

const char* const kReadyText = "Все готово для оновлення %PROG_NAME% до версії %NEXT_VERSION%";
const char* const kConnectionFailure =
    "Неможливо встановити з'єднання з БД зверніться до адміністратора.\r\n\r\nМожливі причини "
    "проблеми: \r\n  - сервіс БД призупинено або він працює некоректно\r\n  - cервер БД не "
    "використовується для обслуговування %PROG_NAME%.";
const char* const kOtherSession = "До сервера існує з'єднання з іншої програми.\r\nЗакрийте усі "
                                  "програми, що під'єднані доданого сервера";
const char* const kLogFileHint =
    "Для подолання проблеми передайте файл %LOG_FILE% до технічної підтримки.";
const char* const kInterruptedRun = "Попереднє виконання модифікації перервано в папці версії %s: "
                                    "цю папку буде виконано знову з її початку.";

IPatchExecutorView& CheckedView(const TRunMode& mode, IPatchExecutorView* view,
                                std::unique_ptr<IPatchExecutorView>& nullView) {
    // A console run never shows a window; a window run always has one.
    pr::InternalCheck(mode.IsConsole == (view == nullptr));
    if (view)
        return *view;
    nullView = std::make_unique<TcNullPatchExecutorView>();
    return *nullView;
}

// The window's parts are never freed through the references handed to the engine.
template <class T> std::shared_ptr<T> Unowned(T& object) {
    return std::shared_ptr<T>(&object, [](T*) {});
}

} // namespace

// ---- construction and destruction

TcPatchExecutor::TcPatchExecutor(TRunMode mode, IPatchExecutorView* view, std::string modulePath)
    : mode_(std::move(mode)), view_(CheckedView(mode_, view, nullView_)),
      folder_(std::move(modulePath)), log_(view_, folder_.ResultFile()), presenter_(view_, log_),
      connection_(std::make_shared<TcPatchExecutorConnection>(
          dmMain().ossnMain, [this](const std::string& text) { return log_.AddLine(text); })),
      presentation_(Unowned<IProgressUpdater>(presenter_)),
      plugin_(folder_, connection_->GetSession()), backupWanted_(mode_.TakesBackup) {
    view_.Attach(*this);
    view_.ShowPage(TExecutorPage::Info);
    const TPatchExecutorParams& params = folder_.Params();
    view_.SetFormCaption(params.FormCaption);
    SetApplicationTitle(params.FormCaption);
    view_.SetVersionCaption(TUpdateUtils::DecodeLineBreaks(params.VersionCaption));
    view_.SetVersionDetail(TUpdateUtils::DecodeLineBreaks(params.VersionDetail));
    TOracleSessionEx& session = connection_->GetSession();
    session.SetUserName(params.SchemeLogin);
    session.SetPassword(params.SchemePassword);
    session.SetDatabase({});
    net_ =
        std::make_unique<TcRunSafetyNet>(mode_, *this, connection_, presentation_,
                                         Unowned<IShowProgress>(presenter_), log_, folder_.Path());
}

// The members go in reverse order: the plug-in first, the run folder last.
TcPatchExecutor::~TcPatchExecutor() = default;

void TcPatchExecutor::SetEngineProgress(std::shared_ptr<IProgressUpdater> progress) {
    // The package reader keeps the sink it was created with.
    pr::InternalCheck(runnerPath_ == nullptr && progress != nullptr);
    presentation_ = std::move(progress);
    net_->SetPresentation(presentation_);
}

// ---- IPatchExecutor

bool TcPatchExecutor::HasErrors() {
    if (!failureReason_.empty())
        return true;
    return runnerPath_ && runnerPath_->HasErrors();
}

bool TcPatchExecutor::Prepare(bool silent) {
    bool cancelled = false;
    const bool connected =
        silent ? connection_->ConnectQuietly() : connection_->ConnectInteractively(cancelled);
    const TPatchExecutorParams& params = folder_.Params();
    if (connected) {
        if (!runnerPath_)
            runnerPath_ = std::make_unique<TcRunnerPath>(
                &vzpExtract_,
                MakeEngineProgress(mode_.IsConsole, presentation_, log_, recorder_, *this),
                connection_, params.PackagePassword, folder_.PackageFile());
        return RefreshReadiness();
    }
    const std::string message =
        pr::text::ReplaceAll(kConnectionFailure, "%PROG_NAME%", params.ProgName);
    if (!silent && !cancelled)
        ShowErrorDialog(message);
    if (silent) {
        // No dialog tells a quiet run why: its log does, with the server's own reason.
        log_.AddLine(message);
        if (!connection_->LastConnectError().empty())
            log_.AddLine(connection_->LastConnectError());
    }
    log_.AddResultFile("Error.txt", message);
    return false;
}

bool TcPatchExecutor::RefreshReadiness() {
    const bool ready = runnerPath_->CheckConditions();
    view_.SetExecuteEnabled(ready && !runStarted_);
    using pr::text::ReplaceAll;
    const std::string status = ready ? kReadyText : runnerPath_->GetLastMessage();
    presenter_.ShowStatus(ReplaceAll(ReplaceAll(status, "%PROG_NAME%", folder_.Params().ProgName),
                                     "%NEXT_VERSION%", runnerPath_->GetTargetVersion()));
    if (ready && !runnerPath_->InterruptedVersion().empty()) {
        const std::string text =
            pr::text::Format(kInterruptedRun, {runnerPath_->InterruptedVersion()});
        log_.AddLine(text);
        // The window's log shows it; the console has no other place for the log of a ready run.
        if (mode_.IsConsole)
            presentation_->AddMessage(text);
    }
    return ready;
}

void TcPatchExecutor::Execute() {
    pr::InternalCheck(runnerPath_ != nullptr);
    if (runStarted_) // a window runs the patch at most once
        return;
    refusal_.clear();
    if (!net_->Prepare()) {
        refusal_ = net_->Refuse();
        return;
    }
    if (!runnerPath_->IsSingleSession()) {
        refusal_ = kOtherSession;
        ShowErrorDialog(kOtherSession);
        return;
    }
    if (!plugin_.HandleEvent(heRunStart, false)) {
        refusal_ = plugin_.LastRefusal();
        return;
    }
    // An unattended run never goes on without the backup it asked for: nothing is applied yet.
    const bool backupFirst = mode_.IsConsole && backupWanted_;
    if (backupFirst && !net_->TakeStep()) {
        refusal_ = net_->Refuse();
        return;
    }
    runStarted_ = true;
    view_.SetExecuteEnabled(false);
    try {
        if (!backupFirst)
            presenter_.RunWithProgress([this] { net_->TakeStep(); });
        plugin_.HandleEvent(heBackupDone, true);
        std::string message;
        if (!CheckFreeSpace(message)) {
            log_.AddLine(message);
            ShowErrorDialog(message);
            RecordFailure(message);
        } else {
            recorder_.Attach();
            const pr::ScopeExit detach([this] { recorder_.Detach(); });
            presenter_.RunWithProgress([this] { runnerPath_->Execute(); });
        }
    } catch (const std::exception& e) {
        // An error raised by a step of the run ends it as a failure with the error's text,
        // told where the engine's messages go.
        presentation_->AddMessage(e.what());
        RecordFailure(e.what());
    }
    // A stop signal cut the run short (the engine took it as a stop request): the result
    // archive says why. One that came after the run was committed changed nothing.
    if (TcStopSignals::Received() && HasErrors()) {
        const std::string text = TcStopSignals::StopText();
        presentation_->AddMessage(text);
        RecordFailure(text);
    }
    if (HasErrors())
        HandleFailure();
    else
        HandleSuccess();
    net_->KeepLog();
}

std::string TcPatchExecutor::FailureText() {
    if (!HasErrors())
        return {};
    if (!failureReason_.empty())
        return failureReason_;
    const std::string error = runnerPath_->RunError();
    return pr::text::Trim(error.empty() ? runnerPath_->ClosingMessage() : error);
}

bool TcPatchExecutor::CheckCanStart(std::string& reason) {
    pr::InternalCheck(runnerPath_ != nullptr);
    if (!net_->Prepare()) {
        reason = net_->BackupRecord().Reason;
        return false;
    }
    if (!runnerPath_->IsSingleSession()) {
        reason = kOtherSession;
        return false;
    }
    return CheckFreeSpace(reason);
}

TRunPlan TcPatchExecutor::Plan() {
    pr::InternalCheck(runnerPath_ != nullptr);
    return runnerPath_->Plan();
}

std::string TcPatchExecutor::ReadInstalledVersion() {
    if (!runnerPath_ || !connection_->GetSession().Connected())
        return {};
    try {
        return runnerPath_->ReadDictSetting(runnerPath_->ProgVerParamName());
    } catch (const std::exception&) {
        return {}; // the connection was lost
    }
}

// A failure outside the engine's own logs is kept in the result archive as well, so a console
// run's copy of the archive tells why it failed.
void TcPatchExecutor::RecordFailure(const std::string& reason) {
    failureReason_ = reason;
    log_.AddResultFile("Error.txt", reason);
}

bool TcPatchExecutor::CheckFreeSpace(std::string& message) {
    uint64_t bytes = 0;
    if (vzpExtract_)
        for (const auto& entry : vzpExtract_->Entries())
            bytes += entry.size;
    return TcFreeSpaceCheck(bytes).Check(message);
}

void TcPatchExecutor::ShowErrorDialog(const std::string& text) {
    TDialogs::MessageDialog(text, TMsgDlgType::Error, {TMsgDlgBtn::OK});
}

// ---- IDataVerifier

bool TcPatchExecutor::VerifyData() {
    return plugin_.HandleEvent(heVersionCheck, true);
}

bool TcPatchExecutor::AskKeepInstalledVersion() {
    const bool keep =
        connection_->AskYesNo("Залишити останню встановлену версію?") == msg_result::Yes;
    backupWanted_ = !keep;
    return keep;
}

// ---- the window's buttons

void TcPatchExecutor::SaveLogClicked() {
    log_.SaveLogClicked(folder_.Params().SchemeLogin,
                        [this](const std::string& target) { return net_->Copy(target); });
}

bool TcPatchExecutor::CloseQuery() {
    return log_.CloseQuery(HasErrors(), folder_.Params().SchemeLogin,
                           [this](const std::string& target) { return net_->Copy(target); });
}

// ---- success or failure after the run

void TcPatchExecutor::HandleSuccess() {
    plugin_.HandleEvent(heRunSucceeded, false);
    view_.HideWindow();
    if (!mode_.IsConsole)
        TDialogs::MessageDialog("Модифікація успішно виконана", TMsgDlgType::Information,
                                {TMsgDlgBtn::OK});
    view_.CloseWindow();
}

void TcPatchExecutor::HandleFailure() {
    plugin_.HandleEvent(heFailedBeforeRestore, false);
    presenter_.RunWithProgress([this] {
        const bool restored = net_->RestoreStep();
        if (!mode_.IsConsole)
            ShowErrorDialog(FailureStepText(restored));
        presenter_.ShowStatus(FailureStepText(restored));
    });
    plugin_.HandleEvent(heFailedAfterRestore, false);
    if (!view_.IsDetailsPressed())
        view_.SetDetailsPressed(true);
    log_.AddLine(pr::text::ReplaceAll(kLogFileHint, "%LOG_FILE%", log_.ResultFileName()));
    view_.SetDetailsEnabled(false);
}

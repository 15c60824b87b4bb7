#include "runner/host/fMainPatchExecute.h"

#include "SharedCode6/Class/cCMDCommands.h"
#include "SharedCode6/Lib/uDialogs.h"
#include "SharedCode6/Util/uUtilites.h"
#include "platform/core/InternalCheck.h"
#include "platform/registry/RegistryFile.h"
#include "platform/resources/Resources.h"
#include "platform/text/Format.h"
#include "platform/text/Strings.h"
#include "runner/host/cUpdateHandlerMethodMapper.h"
#include "runner/host/dataMain.h"
#include "runner/host/uServerKey.h"
#include "runner/package/cIniSectionContainer.h"
#include "runner/package/cRunnerPath.h"
#include "runner/steps/cUpdateUtils.h"

#include <unistd.h>

namespace {

const char* const kReadyText = "Все готово для оновлення %PROG_NAME% до версії %NEXT_VERSION%";
const char* const kConnectionFailure =
    "Неможливо встановити з'єднання з БД зверніться до адміністратора.\r\n\r\nМожливі причини "
    "проблеми: \r\n  - сервіс БД призупинено або він працює некоректно\r\n  - cервер БД не "
    "використовується для обслуговування %PROG_NAME%.";
const char* const kOtherSession = "До сервера існує з'єднання з іншої програми.\r\nЗакрийте усі "
                                  "програми, що під'єднані доданого сервера";

// The window's interfaces never free the window: references handed out own nothing.
template <class T> std::shared_ptr<T> Unowned(T* object) {
    return std::shared_ptr<T>(object, [](T*) {});
}

} // namespace

using pr::text::Format;

std::string ReplacePlaceholders(std::string text,
                                const std::vector<std::pair<std::string, std::string>>& values) {
    for (const auto& [name, value] : values)
        text = pr::text::ReplaceAll(text, name, value);
    return text;
}

// ---- construction and destruction

TcPatchExecutor::TcPatchExecutor(IPatchExecutorView* view, std::string modulePath)
    : nullView_(view ? nullptr : std::make_unique<TcNullPatchExecutorView>()),
      view_(view ? *view : *nullView_), modulePath_(std::move(modulePath)),
      params_(std::make_unique<TPatchExecutorParams>()) {
    view_.Attach(*this);
    connection_ = std::make_unique<TcPatchExecutorConnection>(
        dmMain().ossnMain, [this](const std::string& text) {
            AddLogLine(text);
            return static_cast<int32_t>(log_.size()) - 1;
        });
    backupWanted_ = !(IsSwitch(1, "fast") || IsSwitch(1, "execute"));
    view_.ShowPage(TExecutorPage::Info);

    tempDir_ = TUpdateUtils::CreateTempDir();
    try {
        SaveResource("Patch", tempDir_ + "patch.pdt");
        const std::string paramsFile = tempDir_ + "PatchParams.ini";
        SaveResource("PatchParams", paramsFile);
        params_->LoadFromFile(paramsFile, "Form");
        view_.SetFormCaption(params_->FormCaption);
        SetApplicationTitle(params_->FormCaption);
        view_.SetVersionCaption(TUpdateUtils::DecodeLineBreaks(params_->VersionCaption));
        view_.SetVersionDetail(TUpdateUtils::DecodeLineBreaks(params_->VersionDetail));
        TOracleSessionEx& session = GetSession();
        session.SetUserName(params_->SchemeLogin);
        session.SetPassword(params_->SchemePassword);
        session.SetDatabase({});
        ::unlink(paramsFile.c_str());
    } catch (...) {
        TUpdateUtils::DeleteTempDir(tempDir_);
        throw;
    }
}

TcPatchExecutor::~TcPatchExecutor() {
    plugin_.reset();
    runnerPath_.reset();
    vzpExtract_.reset();
    if (!tempDir_.empty())
        TUpdateUtils::DeleteTempDir(tempDir_);
}

void TcPatchExecutor::SaveResource(const std::string& name, const std::string& file) const {
    if (modulePath_.empty())
        TUpdateUtils::SaveResourceToFile(name, file);
    else
        TUpdateUtils::SaveResourceToFile(pr::resources::ResourceFile(modulePath_), name, file);
}

// ---- IPatchExecutor

void TcPatchExecutor::SetBackupWanted(bool wanted) {
    backupWanted_ = wanted;
}

bool TcPatchExecutor::IsBackupWanted() {
    return backupWanted_;
}

void TcPatchExecutor::GetResultFileName(std::string& path) {
    path = ResultFileName();
}

std::string TcPatchExecutor::ResultFileName() const {
    return tempDir_ + "patch.pdt.out";
}

void TcPatchExecutor::GetLogText(std::string& text) {
    text.clear();
    for (const auto& line : log_)
        text += line + "\r\n";
}

bool TcPatchExecutor::HasErrors() {
    if (!failureReason_.empty())
        return true;
    return runnerPath_ && runnerPath_->HasErrors();
}

bool TcPatchExecutor::Prepare(bool silent) {
    bool cancelled = false;
    const bool connected =
        silent ? connection_->ConnectQuietly() : connection_->ConnectInteractively(cancelled);
    if (connected) {
        if (!runnerPath_) {
            if (!engineProgress_)
                engineProgress_ = Unowned<IProgressUpdater>(this);
            runnerPath_ = std::make_unique<TcRunnerPath>(
                &vzpExtract_, engineProgress_, Unowned<IParamServerConnection>(this),
                params_->PackagePassword, tempDir_ + "patch.pdt");
        }
        return RefreshReadiness();
    }
    const std::string message =
        ReplacePlaceholders(kConnectionFailure, {{"%PROG_NAME%", params_->ProgName}});
    if (!silent && !cancelled)
        ShowErrorDialog(message);
    if (silent) {
        // No dialog tells a quiet run why: its log does, with the server's own reason.
        AddLogLine(message);
        if (!connection_->LastConnectError().empty())
            AddLogLine(connection_->LastConnectError());
    }
    AddResultFile("Error.txt", message);
    return false;
}

bool TcPatchExecutor::RefreshReadiness() {
    const bool ready = runnerPath_->CheckConditions();
    view_.SetExecuteEnabled(ready && !runStarted_);
    const std::vector<std::pair<std::string, std::string>> values{
        {"%PROG_NAME%", params_->ProgName}, {"%NEXT_VERSION%", runnerPath_->GetTargetVersion()}};
    ShowStatus(ReplacePlaceholders(ready ? kReadyText : runnerPath_->GetLastMessage(), values));
    return ready;
}

void TcPatchExecutor::Execute() {
    pr::InternalCheck(runnerPath_ != nullptr);
    if (runStarted_) // a window runs the patch at most once
        return;
    if (!PrepareSilentBackup())
        return;
    if (!runnerPath_->IsSingleSession()) {
        ShowErrorDialog(kOtherSession);
        return;
    }
    if (!HandlePluginEvent(heRunStart, false))
        return;
    runStarted_ = true;
    view_.SetExecuteEnabled(false);
    try {
        RunWithProgress([this] { TakeBackupStep(); });
        HandlePluginEvent(heBackupDone, true);
        std::string message;
        if (!CheckFreeSpace(message)) {
            AddLogLine(message);
            ShowErrorDialog(message);
            RecordFailure(message);
        } else {
            RunWithProgress([this] { runnerPath_->Execute(); });
        }
    } catch (const std::exception& e) {
        // An error raised by a step of the run ends it as a failure with the error's text,
        // told where the engine's messages go.
        engineProgress_->AddMessage(e.what());
        RecordFailure(e.what());
    }
    if (HasErrors())
        HandleFailure();
    else
        HandleSuccess();
}

// ---- the steps of a run

void TcPatchExecutor::RunWithProgress(const std::function<void()>& procedure) {
    view_.ProgressInit({}, {});
    view_.ShowPage(TExecutorPage::Progress);
    view_.SetExecuteEnabled(false);
    view_.StartProgressAnimation();
    try {
        procedure();
    } catch (...) {
        view_.ShowPage(TExecutorPage::Log);
        throw;
    }
    view_.ShowPage(TExecutorPage::Log);
}

// A failure outside the engine's own logs is kept in the result archive as well, so a console
// run's copy of the archive tells why it failed.
void TcPatchExecutor::RecordFailure(const std::string& reason) {
    failureReason_ = reason;
    AddResultFile("Error.txt", reason);
}

bool TcPatchExecutor::CheckFreeSpace(std::string& message) {
    const std::string key = ::GetServerRegistryKey();
    const std::string folder =
        pr::registry::RegistryFile().ReadString(key, "PATH").value_or(std::string());
    pr::InternalCheck(
        !folder.empty(),
        Format("TfrmPatchExecutor.IsHaveFreeSpaceForModification: %s\\PATH = NULL", {key}));
    const std::string drive = DriveOf(folder);
    uint64_t bytes = 0;
    if (vzpExtract_)
        for (const auto& entry : vzpExtract_->Entries())
            bytes += entry.size;
    return IsEnoughSpace(drive, bytes, GetFreeSpace(drive, 20), message);
}

// ---- IDataVerifier

bool TcPatchExecutor::AskKeepInstalledVersion() {
    const bool keep = AskYesNo("Залишити останню встановлену версію?") == msg_result::Yes;
    backupWanted_ = !keep;
    return keep;
}

// ---- IParamServerConnection

TOracleSessionEx& TcPatchExecutor::GetSession() {
    return connection_->GetSession();
}

bool TcPatchExecutor::Connect() {
    return connection_->Connect();
}

bool TcPatchExecutor::IsConnectedAs(const std::string& userName) {
    return connection_->IsConnectedAs(userName);
}

// ---- IApplicationParams

void TcPatchExecutor::ShowError(const std::string& text) {
    connection_->ShowError(text);
}

int32_t TcPatchExecutor::AddLog(const std::string& text) {
    return connection_->AddLog(text);
}

int32_t TcPatchExecutor::AskYesNo(const std::string& text) {
    return connection_->AskYesNo(text);
}

void TcPatchExecutor::GetServerRegistryKey(std::string& key) {
    connection_->GetServerRegistryKey(key);
}

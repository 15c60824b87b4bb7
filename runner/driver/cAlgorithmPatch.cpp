#include "runner/driver/cAlgorithmPatch.h"

#include "runner/driver/uVersionRecords.h"
#include "runner/steps/cBlobExecutor.h"
#include "runner/steps/cDllExecutor.h"
#include "runner/steps/cRbzExecutor.h"

#include "platform/core/InternalCheck.h"
#include "platform/db/DefaultSearchPath.h"
#include "platform/db/Session.h"
#include "platform/text/Case.h"
#include "platform/text/Format.h"
#include "platform/zip/Reader.h"

#include <optional>

namespace {

constexpr const char* ScriptType = "SCRIPT";
constexpr const char* DataCheckFailed = "Помилки перевiрки даних";
constexpr const char* RunStopped = "Модифікація припинена користувачем";
constexpr const char* RunFailed = "Модифікація пройшла з помилками ";
constexpr const char* ConnectionLost =
    "Втрачено з'єднання з базою даних під час кроку \"%s\"; модифікацію перервано.";

std::string LogName(const std::string& base) {
    return pr::text::Format("%s.%s", {base, "txt"});
}

std::string ExecLogText() {
    std::string text;
    GetExecLogText(text);
    return text;
}

std::string ErrLogText() {
    std::string text;
    GetErrLogText(text);
    return text;
}

// The step type of a file: its extension upper-cased, without the dot. The check names the
// step by its full name in the package.
std::string StepType(const std::string& fileName, const std::string& fullName) {
    const auto dot = fileName.rfind('.');
    const std::string type = dot == std::string::npos ? std::string() : fileName.substr(dot + 1);
    pr::InternalCheck(!type.empty(), "Assertion failure: \"" + fullName + "\"");
    return pr::text::Upper(type);
}

// Calls step with each file of the folder and its index in its directory, in the order of the
// walk, until step answers false.
void WalkFolder(TcVersionFileContainer& folder,
                const std::function<bool(const TcVersionFile&, std::size_t)>& step) {
    const auto it = folder.GetIterator();
    std::string directory, key;
    const TcFileList* files = nullptr;
    it->First(directory, files, key);
    while (!key.empty()) {
        for (std::size_t j = 0; j < files->size(); ++j)
            if (!step((*files)[j], j))
                return;
        if (!it->Next(key, directory, files, key))
            return;
    }
}

bool SessionLost() {
    const pr::db::Session* session = GetOraScript().GetSession();
    return session != nullptr && !session->Connected();
}

// The message of whatever escaped; never empty, so it always counts as the run's error.
std::string MessageOf(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        if (*e.what())
            return e.what();
    } catch (...) {
    }
    return "Assertion failure";
}

pr::zip::Reader* CheckedArchive(const TParamStruct& params, const IProgressUpdater* progress) {
    pr::InternalCheck(params.Archive != nullptr);
    pr::InternalCheck(!params.CurrentVersion.empty());
    pr::InternalCheck(progress != nullptr);
    pr::InternalCheck(params.Settings.has_value());
    pr::InternalCheck(!params.SettingsFileName.empty());
    pr::InternalCheck(!params.ProgramName.empty());
    pr::InternalCheck(!params.TargetVersion.empty());
    return params.Archive;
}

} // namespace

TcAlgorithmPatch::TcAlgorithmPatch(const TParamStruct& params,
                                   std::shared_ptr<IProgressUpdater> progress)
    : archive_(CheckedArchive(params, progress.get())), settings_(*params.Settings),
      checker_(priorities_, serviceScripts_, params.CurrentVersion), parser_(archive_, &checker_),
      progress_(std::move(progress)), settingsFileName_(params.SettingsFileName),
      programName_(pr::text::Upper(params.ProgramName)), targetVersion_(params.TargetVersion),
      programVersionName_(::ProgramVersionSetting(programName_)),
      updateVersionName_(::UpdateVersionSetting(programName_)) {
    executors_.emplace(ScriptType, CreateExecutor<TcScriptExecutor>());
    executors_.emplace("DLL", CreateExecutor<TcDllExecutor>());
    // Only a window run (whose sink verifies data) has someone to show a refused report to.
    executors_.emplace("RBZ", CreateExecutor<TcRbzExecutor>(
                                  dynamic_cast<IDataVerifier*>(progress_.get()) != nullptr));
    executors_.emplace("BFB", CreateExecutor<TcBlobExecutor>());
    parser_.AddExclusion(settingsFileName_);
    parser_.SetNotice([this](const std::string& text) { progress_->AddMessage(text); });
}

TcAlgorithmPatch::~TcAlgorithmPatch() = default;

bool TcAlgorithmPatch::Failed() const {
    return !runError_.empty() || !ErrLogText().empty();
}

bool TcAlgorithmPatch::HasErrors() {
    return Failed();
}

void TcAlgorithmPatch::Execute(IPatchParamProvider& /*provider*/) {
    runError_.clear();
    closingMessage_.clear();
    stoppedInFolder_ = false;
    int32_t lastFolder = 0;
    try {
        Plan();
        progress_->StartProgress(
            MakeStartProgress(0, static_cast<int32_t>(folders_.size()) + 1, 0, false));
        // Only the window verifies data between folders.
        auto* verifier = dynamic_cast<IDataVerifier*>(progress_.get());
        for (std::size_t i = 0; i < folders_.size(); ++i) {
            lastFolder = static_cast<int32_t>(i);
            if (progress_->IsCancelled())
                break;
            if (verifier && !verifier->VerifyData()) {
                RecordFailure(DataCheckFailed);
                break;
            }
            TcVersionFileContainer& folder = *folders_[i];
            progress_->StepProgress(MakeStepProgress(lastFolder, false, folder.GetName()));
            RunFolder(folder);
            progress_->SaveLog(LogName(folder.GetName()), ExecLogText());
            ClearExecLog();
            if (stoppedInFolder_)
                break;
        }
        if (!Failed() && !progress_->IsCancelled())
            WriteVersion(targetVersion_);
    } catch (...) {
        RecordFailure(MessageOf(std::current_exception()));
    }
    Close();
    Guarded([&] { progress_->FinishProgress(lastFolder); });
}

// The reason reaches the user and the error file, not only the error state.
void TcAlgorithmPatch::RecordFailure(const std::string& message) {
    if (runError_.empty())
        runError_ = message;
    GetOraScript().ErrLog.push_back(message);
    try {
        progress_->AddMessage(message);
    } catch (...) {
        // the error log still has it
    }
}

void TcAlgorithmPatch::Guarded(const std::function<void()>& step) {
    try {
        step();
    } catch (...) {
        RecordFailure(MessageOf(std::current_exception()));
    }
}

// Runs whatever the outcome; a failure here (a commit refused by the server) still makes the
// run fail, and the remaining steps still run.
void TcAlgorithmPatch::Close() {
    if (current_) {
        const bool failed = Failed();
        if (!failed && !progress_->IsCancelled()) {
            Guarded([this] { current_->Commit(); });
        } else {
            closingMessage_ = failed ? RunFailed : RunStopped;
            Guarded([this] { current_->Rollback(closingMessage_); });
        }
    } else if (!Failed() && progress_->IsCancelled()) {
        // Stopped before its first step (a signal during the checks): nothing to roll back, and
        // nothing applied either.
        closingMessage_ = RunStopped;
        GetOraScript().ErrLog.emplace_back(RunStopped);
    }
    // Without a connection they could only fail one by one.
    if (!serviceScripts_.Empty() && !SessionLost())
        Guarded([this] { RunServiceScripts(); });
    // The final version record, the outcome and the service scripts' output, in one log.
    Guarded([this] { progress_->SaveLog(LogName("ServiceScripts"), ExecLogText()); });
    Guarded([this] { progress_->SaveLog(LogName("ErrantScripts"), ErrLogText()); });
    ClearExecLog();
}

void TcAlgorithmPatch::BuildFolderList() {
    folders_.clear();
    parser_.Parse(folders_);
    SortFolderList(folders_);
}

// Every step of every folder to run has a kind and an executor, checked before the first step:
// a step found wrong in a later folder would leave the folders before it applied.
TRunPlan TcAlgorithmPatch::Plan() {
    priorities_.Build(settings_);
    BuildFolderList();
    TRunPlan plan;
    for (const auto& folder : folders_) {
        TPlannedFolder& planned = plan.Folders.emplace_back();
        planned.Name = folder->GetName();
        planned.Version = ExtractVersion(folder->GetName());
        WalkFolder(*folder, [&](const TcVersionFile& file, std::size_t) {
            const std::string& fullName = archive_->Entries().at(file.Index).name;
            const std::string type = StepType(file.Name, fullName);
            planned.Steps.push_back({fullName, FindExecutor(type)->first});
            return true;
        });
    }
    for (std::size_t i = 0; i < serviceScripts_.Count(); ++i)
        plan.ServiceScripts.push_back(serviceScripts_.Item(i).first);
    return plan;
}

bool TcAlgorithmPatch::RunStep(const std::string& name, const std::function<bool()>& step) {
    bool answer = false;
    try {
        answer = step();
    } catch (...) {
        // The connection's loss, not the statement it broke, is the run's error.
        if (!SessionLost())
            throw;
    }
    if (SessionLost())
        throw pr::Error(pr::text::Format(ConnectionLost, {name}));
    return answer;
}

void TcAlgorithmPatch::RunFolder(TcVersionFileContainer& folder) {
    const std::string version = ExtractVersion(folder.GetName());
    SetUpdateVersion(version);

    WalkFolder(folder, [&](const TcVersionFile& file, std::size_t j) {
        if (progress_->IsCancelled()) {
            stoppedInFolder_ = true;
            return false;
        }
        const std::string& fullName = archive_->Entries().at(file.Index).name;
        TrExecutorParams params;
        TcBaseExecutor& executor = GetExecutor(StepType(file.Name, fullName), params);
        ExtractEntry(file.Index, params);
        progress_->StepProgress(MakeStepProgress(static_cast<int32_t>(j), true, fullName));
        // A stop asked already (after the named file) lets this step run; one that comes
        // while it runs (a signal) has cut it short.
        const bool stopAsked = progress_->IsCancelled();
        // Failures are in the error log; the walk goes on.
        RunStep(fullName, [&] { return executor.Execute(params); });
        if (!stopAsked && progress_->IsCancelled()) {
            stoppedInFolder_ = true;
            return false;
        }
        return true;
    });
    // A folder cut short by a stop is not recorded as installed: its in-progress record
    // stays and names it, and the next run applies it from its first file.
    if (!stoppedInFolder_)
        WriteVersion(version);
}

std::map<std::string, TcExecutorPtr>::iterator
TcAlgorithmPatch::FindExecutor(const std::string& type) {
    pr::InternalCheck(!type.empty());
    const auto found = executors_.find(pr::text::Upper(type));
    return found != executors_.end() ? found : executors_.find(ScriptType);
}

TcBaseExecutor& TcAlgorithmPatch::GetExecutor(const std::string& type, TrExecutorParams& params) {
    const auto found = FindExecutor(type);
    current_ = found->second.get();
    if (found->first == ScriptType)
        params.Stream = &textStream_;
    else
        params.Stream = &memoryStream_;
    return *current_;
}

void TcAlgorithmPatch::ExtractEntry(std::uint64_t index, TrExecutorParams& params) {
    const pr::zip::Entry& entry = archive_->Entries().at(index);
    params.FileName = entry.name;
    std::string bytes = archive_->Read(index);
    if (TStringStream* text = params.StringStream()) {
        text->DataString = std::move(bytes); // the script step decodes it
    } else {
        TMemoryStream* memory = params.MemoryStream();
        pr::InternalCheck(memory != nullptr);
        memory->Memory = std::move(bytes);
    }
}

bool TcAlgorithmPatch::RunScriptText(const std::string& name, const std::string& text) {
    TrExecutorParams params;
    TcBaseExecutor& executor = GetExecutor(ScriptType, params);
    TStringStream* stream = params.StringStream();
    pr::InternalCheck(stream != nullptr);
    stream->DataString = text;
    params.FileName = name;
    return RunStep(name, [&] {
        std::optional<pr::db::DefaultSearchPath> path;
        if (pr::db::Session* session = GetOraScript().GetSession())
            path.emplace(*session);
        return executor.Execute(params);
    });
}

void TcAlgorithmPatch::SetUpdateVersion(const std::string& version) {
    RunScriptText(VersionRecordStep, UpdateVersionScript(updateVersionName_, version));
}

void TcAlgorithmPatch::WriteVersion(const std::string& version) {
    // The record commits itself. A later Execute starts from it, so no folder is applied twice.
    if (RunScriptText(VersionRecordStep,
                      WriteVersionScript(updateVersionName_, programVersionName_, version)))
        checker_.SetCurrentVersion(version);
}

void TcAlgorithmPatch::RunServiceScripts() {
    const auto it = serviceScripts_.GetIterator();
    it->First();
    for (int32_t position = 1; !progress_->IsCancelled(); ++position) {
        const std::string name = it->GetName();
        progress_->StepProgress(MakeStepProgress(position, true, name));
        RunScriptText(name, it->GetScript());
        if (!it->HasNext())
            break;
        it->Next();
    }
}

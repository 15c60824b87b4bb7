#pragma once
// The engine of a run: applies the package's version folders newer than the installed version,
// records each reached version, runs the built-in service scripts and saves the logs. The
// package's ordering rules (IPriorityChecker) are answered by the checker it owns.
#include "runner/driver/cDirPriorityTable.h"
#include "runner/driver/cParseArchiv.h"
#include "runner/driver/cPatchExecIntf.h"
#include "runner/driver/cPatchParamProvider.h"
#include "runner/driver/cPriorityChecker.h"
#include "runner/driver/cRunPlan.h"
#include "runner/driver/cServiceScripts.h"
#include "runner/steps/cTEZExecutor.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

class TcAlgorithmPatch : public IAlgorithmExecutor {
  public:
    // Every parameter must be present (pr::EInternalCheck otherwise). The archive reader
    // must outlive the object and carry the package's password.
    TcAlgorithmPatch(const TParamStruct& params, std::shared_ptr<IProgressUpdater> progress);
    ~TcAlgorithmPatch() override;
    TcAlgorithmPatch(const TcAlgorithmPatch&) = delete;
    TcAlgorithmPatch& operator=(const TcAlgorithmPatch&) = delete;

    // The run. Never raises: an error ends the run and becomes its error text.
    void Execute(IPatchParamProvider& provider) override;
    // The run has an error of its own or the shared error log is not empty. A stop request is
    // no error by itself; the roll-back of a run it cuts short records its message in the error
    // log, so such a run has errors (and a console run ends with -1). A stop noticed only once
    // the run has been committed, among the service scripts, leaves none.
    bool HasErrors() override;
    // Why the last run ended early; empty when it had no error of its own.
    const std::string& RunError() const { return runError_; }
    // The message the last run's open work was rolled back with ("Модифікація припинена
    // користувачем" for a stop); empty when it was committed.
    const std::string& ClosingMessage() const { return closingMessage_; }

    // What Execute would run now, in its order: the folder list is built and every step checked
    // as Execute does it first. Raises what would end the run before its first step.
    TRunPlan Plan();

    // The package's ordering rules; its installed version is the last one a run recorded.
    IPriorityChecker& PriorityChecker() { return checker_; }

    // The name of the installed-version setting, after the upper-cased program name.
    const std::string& ProgramVersionSetting() const { return programVersionName_; }

    static constexpr const char* VersionRecordStep = "Оновлення довідника";

  protected:
    void BuildFolderList();
    void RunFolder(TcVersionFileContainer& folder);
    // The registry entry of the executor for the step type ("SCRIPT" for unregistered ones).
    std::map<std::string, TcExecutorPtr>::iterator FindExecutor(const std::string& type);
    // That executor, made the current executor, with the stream of its sort.
    TcBaseExecutor& GetExecutor(const std::string& type, TrExecutorParams& params);
    void ExtractEntry(std::uint64_t index, TrExecutorParams& params);
    // Answers whether the script ran without a failing command.
    bool RunScriptText(const std::string& name, const std::string& text);
    void SetUpdateVersion(const std::string& version);
    void WriteVersion(const std::string& version);
    void RunServiceScripts();

  private:
    // Runs a step and answers its answer. The first step that finds the session gone ends the
    // run with an error naming it: nothing after it could run.
    bool RunStep(const std::string& name, const std::function<bool()>& step);
    void Close();
    void RecordFailure(const std::string& message);
    void Guarded(const std::function<void()>& step);
    bool Failed() const;

    pr::zip::Reader* archive_;
    pr::xml::Document settings_;
    TcDirPriorityTable priorities_;
    TcServiceScripts serviceScripts_;
    TcPriorityChecker checker_;
    TcParseArchiv parser_;
    TcBaseExecutor* current_ = nullptr;
    std::map<std::string, TcExecutorPtr> executors_;
    TStringStream textStream_;
    TMemoryStream memoryStream_;
    TcFolderList folders_;
    std::shared_ptr<IProgressUpdater> progress_;
    std::string settingsFileName_;
    std::string runError_;
    std::string closingMessage_;
    std::string programName_;
    std::string targetVersion_;
    std::string programVersionName_;
    std::string updateVersionName_;
    bool stoppedInFolder_ = false;
};

#include "runner/console/cCMDPatchExecute.h"

#include "platform/core/ScopeExit.h"
#include "platform/fs/FileSystem.h"
#include "platform/text/Strings.h"
#include "runner/console/cCMDProgressUpdater.h"
#include "runner/console/cExecuteOptions.h"
#include "runner/console/cPlanText.h"
#include "runner/console/cRunReport.h"
#include "runner/host/cStopSignals.h"
#include "runner/host/dataMain.h"
#include "runner/host/fMainPatchExecute.h"
#include "runner/host/uProcessState.h"
#include "runner/package/cRunnerPath.h"

namespace {

const char* const kNoErrorFile = "Невказано обов'язковий параметр \"ім'я файлу помилок\"!";
const char* const kNotPossible = "Виконання апдейту неможливе.";
const char* const kPressEnter = "Для завершення натисніть [Enter]";
const char* const kCannotWrite = "Неможливо записати файл ";

// The patch cannot be applied: the reason between the two lines. `reason` is the run's log
// (every line ends in CR LF, the last one too), printed as one text with the terminal's line
// ends.
void TellNotPossible(const std::string& reason) {
    WriteConsoleLine(kNotPossible);
    WriteConsoleLine(pr::text::ReplaceAll(reason, "\r\n", "\n"));
    WriteConsoleLine(kPressEnter);
}

// The command line from argument 2 on.
std::vector<std::string> CommandArgs() {
    std::vector<std::string> args;
    for (std::size_t i = 2; i <= ParamCount(); ++i)
        args.push_back(ParamStr(i));
    return args;
}

// A file the command was to write and could not, on lines of its own; answers the text.
std::string TellCannotWrite(TCMDProgressUpdater& console, const std::string& path,
                            const std::exception& error) {
    console.EndLine();
    WriteConsoleLine(kCannotWrite + path);
    WriteConsoleLine(error.what());
    return kCannotWrite + path + "\n" + error.what();
}

// Copies the run's result archive to the caller's file. A log that exists and cannot be put
// where the caller asked is said on a line of its own, or a file left from before would pass
// for this run's; answers whether the caller has it, and why not when it was not written.
bool CopyResult(TcPatchExecutor& run, TCMDProgressUpdater& console, const std::string& target,
                std::string& failure) {
    std::string result;
    run.GetResultFileName(result);
    if (!pr::fs::FileExists(result))
        return false;
    try {
        pr::fs::CopyFile(result, target);
        return true;
    } catch (const std::exception& e) {
        failure = TellCannotWrite(console, target, e);
        return false;
    }
}

TRunFacts FactsOf(const TcPatchExecutor& run) {
    TRunFacts facts;
    facts.Product = run.Folder().Params().ProgName;
    if (const TcRunnerPath* package = run.Package()) {
        facts.Program = package->ProgramName();
        facts.InstalledVersion = package->InstalledVersion();
        facts.TargetVersion = package->GetTargetVersion();
        facts.InterruptedVersion = package->InterruptedVersion();
    }
    return facts;
}

// After the final ".": what failed, one line per failing step, then why the run ended.
void TellFailures(TcPatchExecutor& run, TCMDProgressUpdater& console) {
    console.EndLine();
    for (const auto& [name, error] : run.Recorder().Failures())
        WriteConsoleLine(name + ": " + error.Message);
    // A stop signal's reason was told just now.
    console.AddMessageOnce(run.FailureText());
}

// PLAN=1: the plan and whether the run would start, on the console and in the result archive;
// nothing is applied. Answers whether the run would start and the caller has the archive.
bool ShowPlan(TcPatchExecutor& run, TCMDProgressUpdater& console, const std::string& errorFile,
              TRunReport& report) {
    std::string refusal;
    // The checks in the order a run makes them; the plan itself is the run's last one.
    const bool canStart = run.CheckCanStart(refusal);
    try {
        report.Plan = run.Plan();
    } catch (const std::exception& e) {
        if (canStart)
            refusal = e.what();
    }
    const TBackupRecord& backup = run.BackupRecord();
    const std::vector<std::string> lines =
        PlanLines(report.Facts, report.Plan, backup.Archive.empty() ? nullptr : &backup, refusal);
    WriteConsoleLines(lines);
    run.Log().AddResultFile("Plan.txt", pr::text::JoinLinesCrLf(lines));
    report.ReachedVersion = report.Facts.InstalledVersion;
    report.Reason = refusal;
    std::string failure;
    const bool copied = CopyResult(run, console, errorFile, failure);
    if (!copied && report.Reason.empty())
        report.Reason = failure;
    return copied && refusal.empty();
}

// Prepares and runs the patch (or shows its plan); answers whether it was applied in full and
// its result archive is where the caller asked. A package that cannot be applied sets
// waitForUser. The report receives what the run learnt.
bool ApplyPatch(const TExecuteOptions& options, const std::shared_ptr<TCMDProgressUpdater>& console,
                TRunReport& report, bool& waitForUser) {
    // The console mode: no window, no dialog of the outcome or the backup; the silent backup
    // only with BACKUP=.
    TcPatchExecutor run(TRunMode::Console(options.BackupFile));
    run.SetEngineProgress(console);
    // Filled in as far as the run got, whatever ends it.
    const pr::ScopeExit net([&] {
        report.Backup = run.BackupRecord();
        report.Restore = run.RestoreRecord();
    });
    const bool ready = run.Prepare(true);
    report.Facts = FactsOf(run);
    if (!ready) {
        std::string log;
        run.GetLogText(log);
        TellNotPossible(log);
        waitForUser = true;
        report.ReachedVersion = report.Facts.InstalledVersion;
        report.Reason = log;
        return false;
    }
    if (options.Plan)
        return ShowPlan(run, *console, options.ErrorFile, report);
    if (!options.ReportFile.empty()) {
        // The report lists the steps that did not run as well, and the kind of each.
        try {
            report.Plan = run.Plan();
        } catch (const std::exception&) {
            // the run ends with the same error, which the report gives as its reason
        }
    }
    run.Execute();
    const bool failed = run.IsRunStarted() && run.HasErrors();
    if (failed)
        TellFailures(run, *console);
    std::string copyFailure;
    const bool copied = CopyResult(run, *console, options.ErrorFile, copyFailure);
    report.Folders = run.Recorder().Folders();
    report.ServiceScripts = run.Recorder().ServiceScripts();
    if (!run.IsRunStarted()) {
        // Refused by its checks, or stopped before it began: nothing was applied.
        report.ReachedVersion = report.Facts.InstalledVersion;
        report.Reason = run.Refusal().empty() ? kNotPossible : run.Refusal();
        return false;
    }
    report.ReachedVersion = run.ReadInstalledVersion();
    report.Reason = failed ? run.FailureText() : copyFailure;
    return copied && !failed;
}

// REPORT=: written whatever the outcome; a report that cannot be written fails the command
// on a line of its own, as a result archive does.
bool WriteReport(const std::string& path, TRunReport& report, bool applied,
                 TCMDProgressUpdater& console) {
    report.ExitCode = applied ? 0 : -1;
    try {
        WriteRunReport(path, report);
        return true;
    } catch (const std::exception& e) {
        TellCannotWrite(console, path, e);
        return false;
    }
}

} // namespace

std::string TCMDPatchExecute::GetName() {
    return "execute";
}

std::string TCMDPatchExecute::GetDescription() {
    return "виконання апдейту ";
}

void TCMDPatchExecute::PrintHelp() {
    TCustomCMDCommand::PrintHelp();
    WriteConsoleLines(
        {"", "Команда виконання апдейту.", "",
         "Перший параметр обов'язковий: \"ім'я файлу помилок\"!",
         "Другий параметр не обов'язковий: \"ім'я скрипта\" після якого необхідно перервати "
         "виконання оновлення",
         "", "Приклад:", "tez.exe -execute c:\\out.out UPD1.0.9.8",
         "Буде виконане оновлення, лог збережено в c:\\out.out, оновлення перерветься після "
         "скрипта Upd1.0.9.8.1/010_script.sql",
         "", "Якщо при виконанні патчу відбулася помилка код повернення програми -1", ""});
}

void TCMDPatchExecute::Execute() {
    ConsoleRunActive = true;
    const TExecuteOptions options = ReadExecuteOptions(CommandArgs(), Params());
    const auto console = std::make_shared<TCMDProgressUpdater>(options.StopAfter);
    TRunReport report;
    report.PlanOnly = options.Plan;
    if (!options.BackupFile.empty()) {
        report.Backup.Outcome = TNetOutcome::NotRun;
        report.Backup.Archive = options.BackupFile;
        report.Restore.Outcome = TNetOutcome::NotRun;
    }
    bool applied = false;
    bool waitForUser = true;
    if (!options.Error.empty()) {
        WriteConsoleLine(options.Error);
        WriteConsoleLine(kPressEnter);
        report.Reason = options.Error;
    } else if (options.ErrorFile.empty()) {
        WriteConsoleLine(kNoErrorFile);
        WriteConsoleLine(kPressEnter);
        report.Reason = kNoErrorFile;
    } else {
        waitForUser = false;
        // From the run folder's creation to its removal a stop signal ends the run cleanly.
        const TcStopSignals signals(dmMain().ossnMain);
        try {
            applied = ApplyPatch(options, console, report, waitForUser);
        } catch (const std::exception& e) {
            // The executable or its package cannot be read; the run's folder is gone already.
            TellNotPossible(std::string(e.what()) + "\r\n");
            waitForUser = true;
            report.Reason = e.what();
        }
    }
    if (!options.ReportFile.empty() && !WriteReport(options.ReportFile, report, applied, *console))
        applied = false;
    if (waitForUser)
        WaitForUser();
    // The patch was not applied in full: a caller that reads only the exit code must know.
    if (!applied)
        ExitCode = -1;
    ConsoleRunActive = false;
}

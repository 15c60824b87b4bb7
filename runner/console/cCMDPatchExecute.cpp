#include "runner/console/cCMDPatchExecute.h"

#include "platform/fs/FileSystem.h"
#include "platform/text/Strings.h"
#include "runner/console/cCMDProgressUpdater.h"
#include "runner/host/cStopSignals.h"
#include "runner/host/dataMain.h"
#include "runner/host/fMainPatchExecute.h"
#include "runner/host/uProcessState.h"

namespace {

// The patch cannot be applied: the reason between the two lines. `reason` is the run's log
// (every line ends in CR LF, the last one too), printed as one text with the terminal's line
// ends.
void TellNotPossible(const std::string& reason) {
    WriteConsoleLine("Виконання апдейту неможливе.");
    WriteConsoleLine(pr::text::ReplaceAll(reason, "\r\n", "\n"));
    WriteConsoleLine("Для завершення натисніть [Enter]");
}

// Copies the run's result archive to the caller's file. A log that exists and cannot be put
// where the caller asked is said on a line of its own, or a file left from before would pass
// for this run's; answers whether the caller has it.
bool CopyResult(TcPatchExecutor& run, TCMDProgressUpdater& console, const std::string& target) {
    std::string result;
    run.GetResultFileName(result);
    if (!pr::fs::FileExists(result))
        return false;
    try {
        pr::fs::CopyFile(result, target);
        return true;
    } catch (const std::exception& e) {
        console.EndLine();
        WriteConsoleLine("Неможливо записати файл " + target);
        WriteConsoleLine(e.what());
        return false;
    }
}

// Prepares and runs the patch; answers whether it was applied in full and its result archive
// is where the caller asked. A package that cannot be applied sets waitForUser.
bool ApplyPatch(const std::string& errorFile, bool& waitForUser) {
    // The console mode: no window, no silent backup, no success or failure dialog.
    TcPatchExecutor run(TRunMode::Console);
    const auto console = TCMDProgressUpdater::Create(run, ParamStr(3));
    if (!run.Prepare(true)) {
        std::string log;
        run.GetLogText(log);
        TellNotPossible(log);
        waitForUser = true;
        return false;
    }
    run.Execute();
    const bool copied = CopyResult(run, *console, errorFile);
    // A run refused by its checks or stopped before it began did not apply the patch either.
    return copied && run.IsRunStarted() && !run.HasErrors();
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
    for (const char* line :
         {"", "Команда виконання апдейту.", "",
          "Перший параметр обов'язковий: \"ім'я файлу помилок\"!",
          "Другий параметр не обов'язковий: \"ім'я скрипта\" після якого необхідно перервати "
          "виконання оновлення",
          "", "Приклад:", "tez.exe -execute c:\\out.out UPD1.0.9.8",
          "Буде виконане оновлення, лог збережено в c:\\out.out, оновлення перерветься після "
          "скрипта Upd1.0.9.8.1/010_script.sql",
          "", "Якщо при виконанні патчу відбулася помилка код повернення програми -1", ""})
        WriteConsoleLine(line);
}

void TCMDPatchExecute::Execute() {
    ConsoleRunActive = true;
    const std::string errorFile = ParamStr(2);
    if (errorFile.empty()) {
        WriteConsoleLine("Невказано обов'язковий параметр \"ім'я файлу помилок\"!");
        WriteConsoleLine("Для завершення натисніть [Enter]");
        WaitForUser();
        // Nothing was applied: a script that reads only the exit code must not take it for a run.
        ExitCode = -1;
        return;
    }
    bool applied = false;
    bool waitForUser = false;
    {
        // From the run folder's creation to its removal a stop signal ends the run cleanly.
        const TcStopSignals signals(dmMain().ossnMain);
        try {
            applied = ApplyPatch(errorFile, waitForUser);
        } catch (const std::exception& e) {
            // The executable or its package cannot be read; the run's folder is gone already.
            TellNotPossible(std::string(e.what()) + "\r\n");
            waitForUser = true;
        }
    }
    if (waitForUser)
        WaitForUser();
    // The patch was not applied in full: a caller that reads only the exit code must know.
    if (!applied)
        ExitCode = -1;
    ConsoleRunActive = false;
}

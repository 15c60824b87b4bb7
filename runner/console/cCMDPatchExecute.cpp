#include "runner/console/cCMDPatchExecute.h"

#include "platform/fs/FileSystem.h"
#include "platform/text/Strings.h"
#include "runner/console/cCMDProgressUpdater.h"
#include "runner/host/fMainPatchExecute.h"
#include "runner/host/uProcessState.h"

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
    {
        // The console mode: no window, no silent backup, no success or failure dialog.
        TcPatchExecutor run(TRunMode::Console);
        TCMDProgressUpdater::Create(run, ParamStr(3));
        if (!run.Prepare(true)) {
            WriteConsoleLine("Виконання апдейту неможливе.");
            // The log as one text (every line ends in CR LF, the last one too), its line ends
            // as the terminal's.
            std::string log;
            run.GetLogText(log);
            WriteConsoleLine(pr::text::ReplaceAll(log, "\r\n", "\n"));
            WriteConsoleLine("Для завершення натисніть [Enter]");
            WaitForUser();
            // The patch was not applied: a caller that reads only the exit code must know.
            ExitCode = -1;
        } else {
            run.Execute();
            std::string result;
            run.GetResultFileName(result);
            // The run's outcome stays its exit code; but a log that exists and cannot be put
            // where the caller asked is said, or a file left from before passes for this run's.
            if (pr::fs::FileExists(result)) {
                try {
                    pr::fs::CopyFile(result, errorFile);
                } catch (const std::exception& e) {
                    WriteConsoleLine("Неможливо записати файл " + errorFile);
                    WriteConsoleLine(e.what());
                }
            }
            // A run refused by its checks did not apply the patch either.
            if (run.HasErrors() || !run.IsRunStarted())
                ExitCode = -1;
        }
    }
    ConsoleRunActive = false;
}

#include "runner/uPatchRunner.h"

#include "SharedCode6/Class/cCMDCommands.h"
#include "SharedCode6/Lib/uDialogs.h"
#include "SharedCode6/Util/uUtilites.h"
#include "platform/core/ScopeExit.h"
#include "runner/console/cCMDExtractPatch.h"
#include "runner/console/cCMDPatchExecute.h"
#include "runner/host/dataMain.h"
#include "runner/host/fMainPatchExecute.h"
#include "runner/host/uDisplayHooks.h"
#include "runner/host/uProcessState.h"
#include "runner/host/uServerKey.h"
#include "runner/steps/cUpdateUtils.h"

#include <csignal>
#include <iostream>

void ShowPatchWindow() {
    if (!IsServerKeyPresent()) {
        ShowErrorDialog(
            "Встановлення патчу можливе лише на компьютері зі встановленою БД \"ВЕРНАТ\".");
        return;
    }
    // The view first: without a display there is no window to prepare.
    std::unique_ptr<IPatchExecutorView> view = CreatePatchWindowView();
    if (!view) {
        std::cout << "Вікно модифікації недоступне без дисплея; скористайтесь командою -help."
                  << std::endl;
        return;
    }
    TDialogs::ShowWait("Підготовка до запуску...");
    // The window goes first, then the wait window, also when an error ends the start.
    const pr::ScopeExit hideWait([] { TDialogs::HideWait(); });
    TcPatchExecutor window(WindowRunMode(), view.get());
    if (window.Prepare(false)) {
        TDialogs::HideWait();
        view->ShowModal();
        return;
    }
    std::string log;
    window.GetLogText(log);
    // The log's last line break is not part of the reason.
    while (!log.empty() && (log.back() == '\n' || log.back() == '\r'))
        log.pop_back();
    if (!log.empty())
        TDialogs::MessageDialog(log, TMsgDlgType::Error, {TMsgDlgBtn::OK});
}

void RegisterConsoleCommands() {
    Register(CommandClassOf<TCMDExtractPatch>());
    Register(CommandClassOf<TCMDPatchExecute>());
}

int RunPatchRunner(int argc, char** argv) {
    // A console or pipe that goes away must not end a run half way: its output is then lost,
    // the run goes on.
    std::signal(SIGPIPE, SIG_IGN);
    auto& args = CMDConsole().Args;
    args.assign(argv, argv + argc);
    if (args.empty())
        args.emplace_back();
    args.front() = RunningExecutablePath(argv[0] ? argv[0] : "");
    dmMain(); // the data module comes before anything else
    RegisterConsoleCommands();
    // What killed runs left in the temporary folder (the package, a decrypted library).
    TUpdateUtils::RemoveLeftoverTempDirs();
    // An error that ends the program leaves the patch not applied: the exit code says so as
    // that of a failed run does.
    try {
        if (!Dispatch())
            RunInWindowHost(ShowPatchWindow);
    } catch (const std::exception& e) {
        ShowErrorDialog(e.what());
        return -1;
    } catch (...) {
        // Caught, so that the run's objects are destroyed and its folder removed.
        ShowErrorDialog("Програму завершено помилкою невідомого виду.");
        return -1;
    }
    return ExitCode;
}

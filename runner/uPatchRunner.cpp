#include "runner/uPatchRunner.h"

#include "SharedCode6/Class/cCMDCommands.h"
#include "SharedCode6/Lib/uDialogs.h"
#include "platform/registry/RegistryFile.h"
#include "runner/console/cCMDExtractPatch.h"
#include "runner/console/cCMDPatchExecute.h"
#include "runner/host/dataMain.h"
#include "runner/host/fMainPatchExecute.h"
#include "runner/host/fMainPatchExecuteView.h"

#include <climits>
#include <csignal>
#include <iostream>
#include <unistd.h>

namespace {

const char* const kServerKey = "SOFTWARE\\Mirelta\\InstalledComponents\\SERVER";
const char* const kServerPltKey = "SOFTWARE\\Mirelta\\InstalledComponents\\SERVER_PLT";

void ConsoleErrorDialog(const std::string& text) {
    std::cerr << text << std::endl;
}

std::function<void(const std::string&)>& ErrorDialog() {
    static std::function<void(const std::string&)> dialog = ConsoleErrorDialog;
    return dialog;
}

void RunAsIs(const std::function<void()>& start) {
    start();
}

TWindowHost& WindowHost() {
    static TWindowHost host = RunAsIs;
    return host;
}

} // namespace

std::string RunningExecutablePath(const std::string& fallback) {
    char path[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : fallback;
}

void SetErrorDialog(std::function<void(const std::string&)> dialog) {
    ErrorDialog() = dialog ? std::move(dialog) : ConsoleErrorDialog;
}

void SetWindowHost(TWindowHost host) {
    WindowHost() = host ? std::move(host) : RunAsIs;
}

void ShowErrorDialog(const std::string& text) {
    ErrorDialog()(text);
}

std::string GetServerRegistryKey() {
    return pr::registry::RegistryFile().KeyExists(kServerKey) ? kServerKey : kServerPltKey;
}

bool IsServerKeyPresent() {
    const pr::registry::RegistryFile registry;
    const std::string key = GetServerRegistryKey();
    return registry.CanReadWrite() && registry.KeyExists(key) &&
           registry.ReadString(key, "PATH").has_value();
}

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
    try {
        TcPatchExecutor window(view.get());
        if (window.Prepare(false)) {
            TDialogs::HideWait();
            view->ShowModal();
        } else {
            std::string log;
            window.GetLogText(log);
            // The log's last line break is not part of the reason.
            while (!log.empty() && (log.back() == '\n' || log.back() == '\r'))
                log.pop_back();
            if (!log.empty())
                TDialogs::MessageDialog(log, TMsgDlgType::Error, {TMsgDlgBtn::OK});
        }
    } catch (...) {
        TDialogs::HideWait();
        throw;
    }
    TDialogs::HideWait();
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
    try {
        if (!Dispatch())
            WindowHost()(ShowPatchWindow);
    } catch (const std::exception& e) {
        ShowErrorDialog(e.what());
        return 1;
    } catch (...) {
        // Caught, so that the run's objects are destroyed and its folder removed.
        ShowErrorDialog("An exception of an unknown kind ended the program");
        return 1;
    }
    return ExitCode;
}

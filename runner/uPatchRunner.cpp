#include "runner/uPatchRunner.h"

#include "SharedCode6/Class/cCMDCommands.h"
#include "SharedCode6/Lib/uDialogs.h"
#include "platform/registry/RegistryFile.h"
#include "runner/cCMDExtractPatch.h"
#include "runner/cCMDPatchExecute.h"
#include "runner/fMainPatchExecute.h"
#include "runner/fMainPatchExecuteView.h"
#include "runner/dataMain.h"

#include <climits>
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

// Closes the wait window on every way out.
struct TWaitWindow {
    explicit TWaitWindow(const std::string& caption) { TDialogs::ShowWait(caption); }
    ~TWaitWindow() {
        try {
            Hide();
        } catch (...) {
        }
    }
    TWaitWindow(const TWaitWindow&) = delete;
    TWaitWindow& operator=(const TWaitWindow&) = delete;
    void Hide() {
        if (shown_)
            TDialogs::HideWait();
        shown_ = false;
    }

  private:
    bool shown_ = true;
};

// The executable's own path, as the command line's argument 0 names it.
std::string ExecutablePath(const char* argv0) {
    char path[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n > 0)
        return std::string(path, static_cast<std::size_t>(n));
    return argv0 ? argv0 : "";
}

} // namespace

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
    TWaitWindow wait("Підготовка до запуску...");
    // The view outlives the run host that talks to it.
    const std::unique_ptr<IPatchExecutorView> view = CreatePatchWindowView();
    TcPatchExecutor executor(view.get());
    if (executor.Prepare(false)) {
        wait.Hide();
        if (view)
            view->ShowModal();
        else
            ShowErrorDialog("Вікно модифікації потребує графічного дисплея; скористайтесь "
                            "командою -execute.");
        return;
    }
    std::string log;
    executor.GetLogText(log);
    // The log's last line break is not part of the reason.
    while (!log.empty() && (log.back() == '\n' || log.back() == '\r'))
        log.pop_back();
    if (!log.empty())
        ShowErrorDialog(log);
}

void RegisterConsoleCommands() {
    Register(CommandClassOf<TCMDExtractPatch>());
    Register(CommandClassOf<TCMDPatchExecute>());
}

int RunPatchRunner(int argc, char** argv) {
    auto& args = CMDConsole().Args;
    args.assign(argv, argv + argc);
    if (args.empty())
        args.emplace_back();
    args.front() = ExecutablePath(argv[0]);
    dmMain(); // the data module comes before anything else
    RegisterConsoleCommands();
    try {
        if (!Dispatch())
            WindowHost()(ShowPatchWindow);
    } catch (const std::exception& e) {
        ShowErrorDialog(e.what());
        return 1;
    }
    return ExitCode;
}

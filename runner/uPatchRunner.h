#pragma once
// Program start-up: mode selection, the installed-server check and the process exit code.
#include <functional>
#include <string>

// Set while the console execute command runs; the window then keeps two dialogs back.
inline bool ConsoleRunActive = false;
// The code the process ends with; only the console execute command changes it.
inline int ExitCode = 0;

// The running executable's path; the fallback when the system does not tell it.
std::string RunningExecutablePath(const std::string& fallback);

// The error dialog of start-up. The window layer installs its own; the default (also after an
// empty one is set) writes the text to standard error.
void SetErrorDialog(std::function<void(const std::string&)> dialog);
void ShowErrorDialog(const std::string& text);

// The installed-server key: "...\SERVER" when it exists, otherwise "...\SERVER_PLT".
std::string GetServerRegistryKey();
// The key may be read and written and holds a value "PATH".
bool IsServerKeyPresent();
// Refuses without the installed server; otherwise prepares the run behind the wait window and
// shows the patch window when the patch may be applied, or the reason when it may not.
void ShowPatchWindow();

// The surroundings of the window mode: the window layer runs the start inside its application
// object. Without one (or after an empty one is set) the start runs as is, its dialogs on
// standard error.
using TWindowHost = std::function<void(const std::function<void()>& start)>;
void SetWindowHost(TWindowHost host);

// Registers the program's console commands after help: extract, execute.
void RegisterConsoleCommands();
// The whole program: command line, registration, dispatch or window; answers the exit code.
int RunPatchRunner(int argc, char** argv);

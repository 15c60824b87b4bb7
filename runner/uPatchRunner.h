#pragma once
// Program start-up: mode selection, the installed-server check and the process exit code.

// Refuses without the installed server; otherwise prepares the run behind the wait window and
// shows the patch window when the patch may be applied, or the reason when it may not.
void ShowPatchWindow();

// Registers the program's console commands after help: extract, execute.
void RegisterConsoleCommands();
// The whole program: command line, registration, dispatch or window; answers the exit code.
int RunPatchRunner(int argc, char** argv);

#pragma once
// The process-wide objects of the program are the data module (dataMain), the shared script
// runner with its logs (cTEZExecutor), the console command list (cCMDCommands), the algorithm
// list (uMethod) and the two values below. A run changes the runner, the session and these
// values; tests put them back through ResetProcessState. The command list and the algorithm list
// are filled once per process, and ctest runs every test in a process of its own.

// Set while the console execute command runs. The run host does not read it: it takes its mode
// from whoever started it.
inline bool ConsoleRunActive = false;
// The code the process ends with; the console commands and an error at start-up change it.
inline int ExitCode = 0;

// The one place tests reset the process: the script runner with its logs dropped, the session
// logged off with no logon left, no console run and exit code 0.
void ResetProcessState();

#pragma once
// How a run was started. Decided once, by the command or the window start that starts it; the
// run reads everything that differs between the modes from it.
#include <string>
#include <utility>

struct TRunMode {
    // The patch window, with the silent backup around the run.
    static TRunMode Window() { return {false, true, {}}; }
    // The window started with -fast: no silent backup.
    static TRunMode FastWindow() { return {false, false, {}}; }
    // The execute command: no window, no success or failure dialog, and no dialog of the
    // backup; the silent backup only at the caller's archive, which stays after the run, and
    // the run never goes on without it.
    static TRunMode Console(std::string backupArchive = {}) {
        const bool backup = !backupArchive.empty();
        return {true, backup, std::move(backupArchive)};
    }

    bool IsConsole = false;
    bool TakesBackup = false;
    std::string BackupArchive; // the caller's; empty: the default archive in the run folder
};

// The window start's mode: FastWindow when the command line's first argument is -fast.
TRunMode WindowRunMode();

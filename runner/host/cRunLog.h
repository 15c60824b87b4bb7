#pragma once
// The run log (the lines of the window's log memo) and the run's result archive (the error
// file): adding to both, saving the archive where the user chooses, and the reminder to save it
// when the user leaves after a failed run.
#include "runner/host/fMainPatchExecuteView.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TcRunLog {
  public:
    // Copies the silent backup to the target; answers whether a copy was made.
    using TBackupCopy = std::function<bool(const std::string& target)>;

    TcRunLog(IPatchExecutorView& view, std::string resultFile);

    // Appends a line to the log and the window's memo; answers its index.
    int32_t AddLine(const std::string& text);
    // The whole log, each line followed by CR LF.
    std::string Text() const;

    const std::string& ResultFileName() const { return resultFile_; }
    // One entry of the result archive, named after the moment it is added.
    void AddResultFile(const std::string& baseName, const std::string& text);

    // Button "Зберегти файл помилки...": the saving flow; a save that succeeded is remembered.
    // The backup copy goes beside the saved file, named after the schema login.
    void SaveLogClicked(const std::string& schemeLogin, const TBackupCopy& copyBackup);
    bool IsErrorFileSaved() const { return errorFileSaved_; }
    // The close request: true lets the window close. After a failed run whose error file was
    // not saved the reminder asks first, and may save it.
    bool CloseQuery(bool hasErrors, const std::string& schemeLogin, const TBackupCopy& copyBackup);

  private:
    bool SaveErrorFile(const std::string& schemeLogin, const TBackupCopy& copyBackup);

    IPatchExecutorView& view_;
    std::string resultFile_;
    std::vector<std::string> lines_;
    bool errorFileSaved_ = false;
};

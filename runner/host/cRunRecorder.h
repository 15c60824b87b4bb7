#pragma once
// What a run did, step by step, as the engine reports it: each version folder with its steps and
// then the service scripts, each with its start, its duration and the errors it recorded. A
// step starts with its progress report and ends with the engine's next report. Its errors are the
// items the shared script runner's error log gains meanwhile; a failing command's item also
// gets the server's SQLSTATE, which the runner tells while the recorder is attached. What the
// driver records of its own (version records, the closing roll-back) belongs to no step.
#include "runner/driver/cPatchExecIntf.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

struct TStepError {
    std::string SqlState; // empty for a failure that is not the server's
    std::string Message;  // the first line of the error
};

struct TStepRecord {
    std::string Name; // the archive name, or a service script's file name
    std::chrono::system_clock::time_point Started;
    std::int64_t Milliseconds = 0;
    std::vector<TStepError> Errors;
};

struct TFolderRecord {
    std::string Name;
    std::vector<TStepError> Errors; // of the folder's version records, outside its steps
    std::vector<TStepRecord> Steps;
};

class TcRunRecorder {
  public:
    TcRunRecorder() = default;
    ~TcRunRecorder(); // detaches
    TcRunRecorder(const TcRunRecorder&) = delete;
    TcRunRecorder& operator=(const TcRunRecorder&) = delete;

    // From here on the run's steps are recorded (what an earlier run recorded is dropped), and
    // the script runner tells its failing commands until Detach.
    void Attach();
    void Detach() noexcept;

    // The engine's progress reports: a folder's report opens the folder, a detail report one
    // of its steps, or a service script once the folder has ended. Every report ends the open
    // step.
    void Progress(const TProgressParam& param);
    // The engine's other reports (the folder's log, a message with the run's error, the run's
    // end) end the open folder.
    void EndFolder();

    const std::vector<TFolderRecord>& Folders() const { return folders_; }
    const std::vector<TStepRecord>& ServiceScripts() const { return serviceScripts_; }
    // The first error of every step (and folder) that recorded one, in the order they ran:
    // (archive name, error).
    std::vector<std::pair<std::string, TStepError>> Failures() const;

  private:
    // The error log's items since the last call go to the open step, or to the open folder.
    void TakeErrors();
    void EndStep();

    bool attached_ = false;
    std::vector<TFolderRecord> folders_;
    std::vector<TStepRecord> serviceScripts_;
    bool folderOpen_ = false;
    std::vector<TStepRecord>* stepList_ = nullptr; // the list whose last step is open
    std::chrono::steady_clock::time_point stepStart_;
    std::size_t errorsTaken_ = 0; // error log items already given out
    // A failing command's error log item: its step and the server's error.
    std::map<std::size_t, std::pair<std::string, TStepError>> commandErrors_;
};

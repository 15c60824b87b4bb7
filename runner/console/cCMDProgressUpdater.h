#pragma once
// The console's progress sink of an unattended run: time-stamped captions, a dot at the end,
// and a stop once the caption named on the command line has been reported or a stop signal has
// come. The logs are not its business: the run host files them in the result archive. The
// command registers it with the run (SetEngineProgress) before the run's Prepare and keeps it
// past the run, for what it prints afterwards.
#include "runner/driver/cPatchExecIntf.h"

#include <ctime>
#include <functional>
#include <memory>
#include <string>

class TCMDProgressUpdater : public IProgressUpdater {
  public:
    using TClock = std::function<std::time_t()>;

    // `stopAfter` empty: the run is never stopped.
    explicit TCMDProgressUpdater(
        std::string stopAfter, TClock clock = [] { return std::time(nullptr); });

    void StartProgress(const TProgressParam& param) override;
    void StepProgress(const TProgressParam& param) override;
    void AddMessage(const std::string& text) override;
    bool IsCancelled() override;
    void FinishProgress(int32_t position) override;
    void SaveLog(const std::string&, const std::string&) override {}

    // Ends the line of the end-of-run dot, so that what follows starts a line of its own.
    void EndLine();
    // Prints the text as a line unless a message printed it since the last caption or dot.
    void AddMessageOnce(const std::string& text);

  private:
    void PrintCaption(const std::string& text);

    std::string stopAfter_;
    TClock clock_;
    std::string lastCaption_;
    bool lineOpen_ = false;   // the dot was written without a line break
    std::string lastMessage_; // the last line printed, when a message printed it
};

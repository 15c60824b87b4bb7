#pragma once
// The console's progress sink of an unattended run: time-stamped captions, a dot at the end,
// and a stop once the caption named on the command line has been reported or a stop signal has
// come. The logs are not its business: the run host files them in the result archive.
#include "runner/driver/cPatchExecIntf.h"

#include <ctime>
#include <functional>
#include <memory>
#include <string>

class TcPatchExecutor;

class TCMDProgressUpdater : public IProgressUpdater {
  public:
    using TClock = std::function<std::time_t()>;

    // `stopAfter` empty: the run is never stopped.
    explicit TCMDProgressUpdater(
        std::string stopAfter, TClock clock = [] { return std::time(nullptr); });

    // Creates the sink for the run and registers it there as the engine's progress sink; the
    // run holds it from then on. Must come before the run's Prepare.
    static std::shared_ptr<TCMDProgressUpdater> Create(TcPatchExecutor& run,
                                                       const std::string& stopAfter);

    void StartProgress(const TProgressParam& param) override;
    void StepProgress(const TProgressParam& param) override;
    void AddMessage(const std::string& text) override;
    bool IsCancelled() override;
    void FinishProgress(int32_t position) override;
    void SaveLog(const std::string&, const std::string&) override {}

    // Ends the line of the end-of-run dot, so that what follows starts a line of its own.
    void EndLine();

  private:
    void PrintCaption(const std::string& text);

    std::string stopAfter_;
    TClock clock_;
    std::string lastCaption_;
    bool lineOpen_ = false; // the dot was written without a line break
};

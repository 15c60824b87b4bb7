#pragma once
// What the engine reports to. Progress and messages go to the run's presentation (the window's
// presenter or the console's sink, whichever the run was started with); the logs go straight
// into the result archive, so no presentation can lose them; the recorder follows every report.
#include "runner/driver/cPatchExecIntf.h"

#include <memory>
#include <string>

class TcRunLog;
class TcRunRecorder;

class TcEngineProgress : public IProgressUpdater {
  public:
    TcEngineProgress(std::shared_ptr<IProgressUpdater> presentation, TcRunLog& log,
                     TcRunRecorder& recorder);

    void StartProgress(const TProgressParam& param) override;
    void StepProgress(const TProgressParam& param) override;
    void AddMessage(const std::string& text) override;
    bool IsCancelled() override;
    void FinishProgress(int32_t position) override;
    void SaveLog(const std::string& name, const std::string& text) override;

  private:
    std::shared_ptr<IProgressUpdater> presentation_;
    TcRunLog& log_;
    TcRunRecorder& recorder_;
};

// A window run's: it also answers the data check before each version folder. A console run's
// does not, so a console run is never verified.
class TcVerifiedEngineProgress : public TcEngineProgress, public IDataVerifier {
  public:
    TcVerifiedEngineProgress(std::shared_ptr<IProgressUpdater> presentation, TcRunLog& log,
                             TcRunRecorder& recorder, IDataVerifier& verifier)
        : TcEngineProgress(std::move(presentation), log, recorder), verifier_(verifier) {}

    bool VerifyData() override { return verifier_.VerifyData(); }
    bool AskKeepInstalledVersion() override { return verifier_.AskKeepInstalledVersion(); }

  private:
    IDataVerifier& verifier_;
};

// The engine's sink for a run of that mode: a window run's is verified by the verifier.
std::shared_ptr<IProgressUpdater> MakeEngineProgress(bool console,
                                                     std::shared_ptr<IProgressUpdater> presentation,
                                                     TcRunLog& log, TcRunRecorder& recorder,
                                                     IDataVerifier& verifier);

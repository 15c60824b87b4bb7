#pragma once
// The window's presentation of a run's progress: the two bars with their captions, the status
// line with the running dots, and the pages around a long step. It presents the engine's reports
// (IProgressUpdater) and the backup's and restore's (IShowProgress); a console run has no display
// and its presenter shows nothing.
#include "SharedCode6/Class/cProgressControler.h"
#include "runner/driver/cPatchExecIntf.h"
#include "runner/host/cRunLog.h"
#include "runner/host/fMainPatchExecuteView.h"

#include <functional>
#include <string>

class TcProgressPresenter : public IProgressUpdater, public IShowProgress {
  public:
    TcProgressPresenter(IPatchExecutorView& view, TcRunLog& log) : view_(view), log_(log) {}

    // The status line shows the text and the log receives it.
    void ShowStatus(const std::string& text);
    // The progress page with fresh bars while the procedure runs, the log page afterwards (also
    // when it raises).
    void RunWithProgress(const std::function<void()>& procedure);

    // IProgressUpdater. The logs are not the presentation's: the host files them in the result
    // archive whatever presents the run, so SaveLog shows nothing.
    void StartProgress(const TProgressParam& param) override;
    void StepProgress(const TProgressParam& param) override;
    void AddMessage(const std::string& text) override;
    bool IsCancelled() override; // also IShowProgress's
    void FinishProgress(int32_t position) override;
    void SaveLog(const std::string&, const std::string&) override {}

    // IShowProgress
    void BeginProgress(const std::string& totalCaption, const std::string& detailCaption) override;
    void SetTotalRange(int32_t min, int32_t max, int32_t position) override;
    void SetDetailRange(int32_t min, int32_t max, int32_t position) override;
    void SetTotalCaption(const std::string& text) override;
    void SetDetailCaption(const std::string& text) override;
    void SetTotalPosition(int32_t position) override;
    void SetDetailPosition(int32_t position) override;
    void EndProgress() override;

  private:
    void ShowRunningStatus();

    IPatchExecutorView& view_;
    TcRunLog& log_;
    int statusDots_ = 0;
    std::string totalCaption_;
    std::string detailCaption_;
};

#pragma once
// The orchestrator of a patch run in both modes: it prepares the connection and the package
// reader, runs the patch when asked and handles success or failure. It owns what a run needs and
// hands those parts out where the window answers for them: the connection (the session and the
// application's parameters), the progress presenter (the engine's and the backup's reports), the
// run log with the result archive, and the plug-in gate.
#include "platform/zip/Reader.h"
#include "runner/driver/cRunPlan.h"
#include "runner/host/cEngineProgress.h"
#include "runner/host/cPluginGate.h"
#include "runner/host/cProgressPresenter.h"
#include "runner/host/cRunFolder.h"
#include "runner/host/cRunLog.h"
#include "runner/host/cRunMode.h"
#include "runner/host/cRunRecorder.h"
#include "runner/host/cRunSafetyNet.h"
#include "runner/host/fMainPatchExecuteConnect.h"
#include "runner/host/fMainPatchExecuteView.h"

#include <memory>
#include <optional>
#include <string>

class TcRunnerPath;

class TcPatchExecutor : public IPatchExecutor, public IDataVerifier {
  public:
    // Creates the run folder with the package and the run parameters and gives the session the
    // schema login. A window run shows itself through the view; a console run has none. The
    // resources come from the patch executable at modulePath, empty for the running one.
    TcPatchExecutor(TRunMode mode, IPatchExecutorView* view = nullptr, std::string modulePath = {});
    // Unloads the plug-in and removes the run folder. Never throws.
    ~TcPatchExecutor() override;
    TcPatchExecutor(const TcPatchExecutor&) = delete;
    TcPatchExecutor& operator=(const TcPatchExecutor&) = delete;

    // IPatchExecutor
    void SetBackupWanted(bool wanted) override { backupWanted_ = wanted; }
    bool IsBackupWanted() override { return backupWanted_; }
    void GetResultFileName(std::string& path) override { path = log_.ResultFileName(); }
    void GetLogText(std::string& text) override { text = log_.Text(); }
    bool HasErrors() override;
    bool Prepare(bool silent) override;
    void Execute() override;

    // IDataVerifier
    bool VerifyData() override;
    bool AskKeepInstalledVersion() override;

    // The console's sink: registered before Prepare, it presents the engine's reports in place
    // of the progress presenter.
    void SetEngineProgress(std::shared_ptr<IProgressUpdater> progress);

    // Button "Зберегти файл помилки...".
    void SaveLogClicked();
    // The window's close request: true lets it close (the leave reminder may keep it open).
    bool CloseQuery();

    // Whether Execute got past its checks and ran the patch.
    bool IsRunStarted() const { return runStarted_; }
    // Why Execute did not start the run (another session, the plug-in); empty when it did.
    const std::string& Refusal() const { return refusal_; }
    // Why a started run failed or stopped: a failure of the run host (a stop signal, too
    // little space, a raised error), else the engine's own error, else the message its work was
    // rolled back with. Empty for a run without errors.
    std::string FailureText();
    // What the run did, step by step.
    const TcRunRecorder& Recorder() const { return recorder_; }
    // What became of the backup and the restore.
    const TBackupRecord& BackupRecord() const { return net_->BackupRecord(); }
    const TNetRecord& RestoreRecord() const { return net_->RestoreRecord(); }

    // After a ready Prepare: the checks Execute makes before it applies anything, without their
    // dialogs (no plug-in event is sent, the backup is prepared but not taken); false with the
    // reason when the run would be refused.
    bool CheckCanStart(std::string& reason);
    // After a ready Prepare: what Execute would run, in its order; changes nothing. Raises what
    // would end the run before its first step.
    TRunPlan Plan();
    // The package reader once Prepare has connected; null before.
    const TcRunnerPath* Package() const { return runnerPath_.get(); }
    // The installed version as the database holds it now; empty when it cannot be read.
    std::string ReadInstalledVersion();
    const TcRunFolder& Folder() const { return folder_; }
    TcRunLog& Log() { return log_; }
    TcProgressPresenter& Progress() { return presenter_; }
    TcPatchExecutorConnection& Connection() { return *connection_; }
    TcPluginGate& Plugin() { return plugin_; }

  private:
    bool RefreshReadiness();
    // false with the refusal text when the package would not fit on the server's drive.
    bool CheckFreeSpace(std::string& message);
    void ShowErrorDialog(const std::string& text);
    void RecordFailure(const std::string& reason);
    void HandleSuccess();
    void HandleFailure();

    TRunMode mode_;
    std::unique_ptr<IPatchExecutorView> nullView_; // the view of a run without display
    IPatchExecutorView& view_;
    TcRunFolder folder_;
    TcRunLog log_;
    TcProgressPresenter presenter_;
    std::shared_ptr<TcPatchExecutorConnection> connection_;
    std::shared_ptr<IProgressUpdater> presentation_; // the presenter or the console's sink
    std::optional<pr::zip::Reader> vzpExtract_;      // the package reader's archive
    TcRunRecorder recorder_; // before the package reader, whose engine reports to it
    std::unique_ptr<TcRunnerPath> runnerPath_;
    TcPluginGate plugin_;
    // Made once the session has its login; deletes its archive (not the caller's) before the
    // run folder goes.
    std::unique_ptr<TcRunSafetyNet> net_;
    bool backupWanted_;
    bool runStarted_ = false;
    std::string failureReason_; // a failure outside the engine (free space, an error raised)
    std::string refusal_;
};

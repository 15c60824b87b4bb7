#pragma once
// The driver of a patch run in both modes: it prepares the run folder, the package, the run
// parameters and the session, runs the patch when asked and handles success or failure. It
// shows everything through an IPatchExecutorView and its dialogs through TDialogs; without a
// view (console runs) it shows nothing but those dialogs.
#include "SharedCode6/Class/cProgressControler.h"
#include "platform/zip/Reader.h"
#include "runner/driver/cPatchExecIntf.h"
#include "runner/host/cUpdatePatchHelpers.h"
#include "runner/host/fMainPatchExecuteConnect.h"
#include "runner/host/fMainPatchExecuteView.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class TcRunnerPath;
class TPatchExecutorParams;
class TUpdateHandlerMethodMapper;

// The mount point holding the folder, with a trailing delimiter: this system's "drive".
std::string DriveOf(const std::string& folder);

// Whether a package of that many uncompressed bytes fits: its megabytes (rounded as the
// backup estimate rounds) must be fewer than those available; otherwise the refusal text.
bool IsEnoughSpace(const std::string& drive, uint64_t packageBytes, uint64_t availableMb,
                   std::string& message);

// Each listed placeholder replaced, in list order, by its value wherever it occurs.
std::string ReplacePlaceholders(std::string text,
                                const std::vector<std::pair<std::string, std::string>>& values);

class TcPatchExecutor : public IPatchExecutor,
                        public IDataVerifier,
                        public IParamServerConnection,
                        public IApplicationParams,
                        public IProgressUpdater,
                        public IShowProgress {
  public:
    // Creates the run folder, writes the resources "Patch" and "PatchParams" into it, reads
    // the run parameters and gives the session the schema login. A null view: no display.
    // The resources come from the executable at modulePath, empty for the running one.
    explicit TcPatchExecutor(IPatchExecutorView* view = nullptr, std::string modulePath = {});
    // Unloads the plug-in, drops the backup and removes the run folder. Never throws.
    ~TcPatchExecutor() override;
    TcPatchExecutor(const TcPatchExecutor&) = delete;
    TcPatchExecutor& operator=(const TcPatchExecutor&) = delete;

    // IPatchExecutor
    void SetBackupWanted(bool wanted) override;
    bool IsBackupWanted() override;
    void GetResultFileName(std::string& path) override;
    void GetLogText(std::string& text) override;
    bool HasErrors() override;
    bool Prepare(bool silent) override;
    void Execute() override;

    // IDataVerifier
    bool VerifyData() override;
    bool AskKeepInstalledVersion() override;

    // IParamServerConnection
    TOracleSessionEx& GetSession() override;
    bool Connect() override;
    bool IsConnectedAs(const std::string& userName) override;

    // IProgressUpdater: the window's own presentation of the engine's reports.
    void StartProgress(const TProgressParam& param) override;
    void StepProgress(const TProgressParam& param) override;
    void AddMessage(const std::string& text) override;
    bool IsCancelled() override;
    void FinishProgress(int32_t position) override;
    void SaveLog(const std::string& name, const std::string& text) override;

    // IShowProgress: where the backup and restore components report.
    void BeginProgress(const std::string& totalCaption, const std::string& detailCaption) override;
    void SetTotalRange(int32_t min, int32_t max, int32_t position) override;
    void SetDetailRange(int32_t min, int32_t max, int32_t position) override;
    void SetTotalCaption(const std::string& text) override;
    void SetDetailCaption(const std::string& text) override;
    void SetTotalPosition(int32_t position) override;
    void SetDetailPosition(int32_t position) override;
    void EndProgress() override;

    // IApplicationParams: as the backup and restore components see the application.
    void ShowError(const std::string& text) override;
    int32_t AddLog(const std::string& text) override;
    int32_t AskYesNo(const std::string& text) override;
    void GetServerRegistryKey(std::string& key) override;

    // The console sink: registered before Prepare, it takes the engine's reports from then on.
    void SetEngineProgress(std::shared_ptr<IProgressUpdater> progress) {
        engineProgress_ = std::move(progress);
    }

    // Sends a plug-in event; true when the run may go on (always without IsNeedVerify).
    bool HandlePluginEvent(uint8_t event, bool flag);

    // Button "Зберегти файл помилки...".
    void SaveLogClicked();
    // The window's close request: true lets it close (the leave reminder may keep it open).
    bool CloseQuery();

    const std::string& TempDir() const { return tempDir_; }
    bool IsErrorFileSaved() const { return errorFileSaved_; }
    // Whether Execute got past its checks and ran the patch.
    bool IsRunStarted() const { return runStarted_; }

  private:
    bool RefreshReadiness();
    // false with the refusal text when the package would not fit on the server's drive.
    bool CheckFreeSpace(std::string& message);
    // The run log and the result archive.
    void AddLogLine(const std::string& text);
    // The status line shows the text and the log receives it.
    void ShowStatus(const std::string& text);
    void AddResultFile(const std::string& baseName, const std::string& text);
    // Saves the result archive (and a copy of the silent backup) where the user chooses.
    bool SaveErrorFile();
    void RunWithProgress(const std::function<void()>& procedure);
    void ShowRunningStatus();
    // The silent backup around the run.
    bool PrepareSilentBackup();
    bool ExecuteSilentBackup();
    bool RestoreSilentBackup();
    bool CopySilentBackup(const std::string& target);
    void TakeBackupStep();
    void RecordFailure(const std::string& reason);
    void FailureStep();
    void HandleSuccess();
    void HandleFailure();
    bool LoadPlugin(std::string& error);
    void ShowErrorDialog(const std::string& text);
    std::string ResultFileName() const;
    void SaveResource(const std::string& name, const std::string& file) const;

    std::unique_ptr<IPatchExecutorView> nullView_; // the view of a run without display
    IPatchExecutorView& view_;
    std::string modulePath_;
    std::string tempDir_;
    std::unique_ptr<TPatchExecutorParams> params_;
    int statusDots_ = 0;
    bool errorFileSaved_ = false;
    bool backupWanted_ = true;
    std::unique_ptr<TcPatchExecutorConnection> connection_;
    bool runStarted_ = false;
    std::string failureReason_; // a failure outside the engine (free space, an error raised)
    std::optional<pr::zip::Reader> vzpExtract_; // the package reader's archive
    std::unique_ptr<TcRunnerPath> runnerPath_;
    std::unique_ptr<TUpdateHandlerMethodMapper> plugin_;
    std::shared_ptr<IProgressUpdater> engineProgress_;
    std::string totalCaption_;
    std::string detailCaption_;
    std::vector<std::string> log_;
};

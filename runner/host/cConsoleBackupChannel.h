#pragma once
// The backup's and the restore's channels in a console run, which shows no dialog: their log
// lines and errors go to the run log and are kept for the result archive, the errors of the
// operation under way also as its reason; their step captions are the console's progress lines.
// A question is answered no.
#include "SharedCode6/Class/cHostIntf.h"
#include "SharedCode6/Class/cProgressControler.h"
#include "runner/driver/cPatchExecIntf.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TcRunLog;

class TcConsoleBackupChannel : public IApplicationParams, public IShowProgress {
  public:
    TcConsoleBackupChannel(std::shared_ptr<IProgressUpdater> presentation, TcRunLog& log);

    // The run's presentation once the console's sink has taken its place.
    void SetPresentation(std::shared_ptr<IProgressUpdater> presentation);

    // An operation begins: no errors yet. A stop request cancels it only when it may.
    void Begin(bool cancellable);
    // The operation's errors, one a line (CR LF between them).
    std::string Errors() const;
    // Every line since the channel was made, each ended by CR LF.
    std::string Text() const;

    // IApplicationParams
    void ShowError(const std::string& text) override;
    int32_t AddLog(const std::string& text) override;
    int32_t AskYesNo(const std::string& text) override;
    void GetServerRegistryKey(std::string& key) override;

    // IShowProgress: the captions are lines; bars are not shown.
    void BeginProgress(const std::string& totalCaption, const std::string& detailCaption) override;
    void SetTotalRange(int32_t, int32_t, int32_t) override {}
    void SetDetailRange(int32_t, int32_t, int32_t) override {}
    void SetTotalCaption(const std::string& text) override { ShowCaption(text); }
    void SetDetailCaption(const std::string& text) override { ShowCaption(text); }
    void SetTotalPosition(int32_t) override {}
    void SetDetailPosition(int32_t) override {}
    bool IsCancelled() override;
    void EndProgress() override {}

  private:
    void ShowCaption(const std::string& text);

    std::shared_ptr<IProgressUpdater> presentation_;
    TcRunLog& log_;
    std::vector<std::string> lines_;
    std::vector<std::string> errors_;
    bool cancellable_ = true;
};

#pragma once
// What the run orchestrator asks of its presentation. The Qt window implements it; console runs
// use the do-nothing view, so the orchestrator never needs a display.
#include "SharedCode6/Lib/libProgressCaption.h"

#include <cstdint>
#include <string>

class TcPatchExecutor;

// The pages of the window's page control.
enum class TExecutorPage : uint8_t {
    Info = 0,     // tsInfo: the change list
    Progress = 1, // tsProgress: the two-bar progress panel
    Log = 2 // tsLog: the log memo with "Зберегти файл помилки..." and "Вихід"
};

class IPatchExecutorView {
  public:
    virtual ~IPatchExecutorView() = default;

    // Called once by the orchestrator's constructor: from now on the buttons talk to it
    // (ExecuteButton -> Execute, btnSaveLog -> SaveLogClicked, the close request -> CloseQuery).
    virtual void Attach(TcPatchExecutor& executor) = 0;

    // Texts of the run parameters: window caption; the heading
    // (lblCaption); the change list (lblDetail). Line breaks are already decoded.
    virtual void SetFormCaption(const std::string& text) = 0;
    virtual void SetVersionCaption(const std::string& text) = 0;
    virtual void SetVersionDetail(const std::string& text) = 0;

    virtual void SetExecuteEnabled(bool enabled) = 0;
    // The status line only; logging is the orchestrator's business.
    virtual void SetStatusText(const std::string& text) = 0;
    // One more line of the log memo.
    virtual void AddLogLine(const std::string& text) = 0;
    virtual void ShowPage(TExecutorPage page) = 0;

    // The progress panel: the controller over its two bars and labels. ProgressInit ends any
    // running controller and starts one with these prefixes and the hidden cancel button.
    virtual void ProgressInit(const std::string& totalPrefix, const std::string& detailPrefix) = 0;
    virtual void ProgressDone() = 0;
    virtual void ProgressRange(TProgressSlot slot, int32_t min, int32_t max, int32_t position) = 0;
    virtual void ProgressPercent(TProgressSlot slot, int32_t position) = 0;
    virtual void ProgressText(TProgressSlot slot, const std::string& text, int32_t position) = 0;
    virtual void ProgressPrefix(TProgressSlot slot, const std::string& text) = 0;
    // Starts the panel's animation and makes the panel visible.
    virtual void StartProgressAnimation() = 0;
    // Repaints the panel and processes pending window events.
    virtual void ProcessEvents() = 0;

    // The "Детальніше" toggle: pressing it re-lays the window as the toggle rule says.
    virtual bool IsDetailsPressed() = 0;
    virtual void SetDetailsPressed(bool pressed) = 0;
    virtual void SetDetailsEnabled(bool enabled) = 0;

    // Shows the window modally; returns when it has closed.
    virtual void ShowModal() = 0;
    virtual void HideWindow() = 0;
    // Ends the modal display (the close request is not asked again).
    virtual void CloseWindow() = 0;
};

// The view of a run without a display: it shows nothing.
class TcNullPatchExecutorView : public IPatchExecutorView {
  public:
    void Attach(TcPatchExecutor&) override {}
    void SetFormCaption(const std::string&) override {}
    void SetVersionCaption(const std::string&) override {}
    void SetVersionDetail(const std::string&) override {}
    void SetExecuteEnabled(bool) override {}
    void SetStatusText(const std::string&) override {}
    void AddLogLine(const std::string&) override {}
    void ShowPage(TExecutorPage) override {}
    void ProgressInit(const std::string&, const std::string&) override {}
    void ProgressDone() override {}
    void ProgressRange(TProgressSlot, int32_t, int32_t, int32_t) override {}
    void ProgressPercent(TProgressSlot, int32_t) override {}
    void ProgressText(TProgressSlot, const std::string&, int32_t) override {}
    void ProgressPrefix(TProgressSlot, const std::string&) override {}
    void StartProgressAnimation() override {}
    void ProcessEvents() override {}
    bool IsDetailsPressed() override { return pressed_; }
    void SetDetailsPressed(bool pressed) override { pressed_ = pressed; }
    void SetDetailsEnabled(bool) override {}
    void ShowModal() override {}
    void HideWindow() override {}
    void CloseWindow() override {}

  private:
    bool pressed_ = false;
};

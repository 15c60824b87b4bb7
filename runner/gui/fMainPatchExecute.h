#pragma once
// The patch window: product and target version, the change list, "Виконати", the "Детальніше"
// toggle over three pages (changes, progress, result log). A thin view over the run
// orchestrator: the buttons and the close request go to it, it decides what is shown.
#include "runner/host/fMainPatchExecuteView.h"

#include <QDialog>

#include <memory>

class QEventLoop;
class QFrame;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QStackedWidget;
class QToolButton;
class TfrmProgress;
namespace Ui {
class TfrmPatchExecutor;
}

class TfrmPatchExecutor : public QDialog, public IPatchExecutorView {
    Q_OBJECT
  public:
    explicit TfrmPatchExecutor(QWidget* parent = nullptr);
    ~TfrmPatchExecutor() override;

    // IPatchExecutorView
    void Attach(TcPatchExecutor& executor) override;
    void SetFormCaption(const std::string& text) override;
    void SetVersionCaption(const std::string& text) override;
    void SetVersionDetail(const std::string& text) override;
    void SetExecuteEnabled(bool enabled) override;
    void SetStatusText(const std::string& text) override;
    void AddLogLine(const std::string& text) override;
    void ShowPage(TExecutorPage page) override;
    void ProgressInit(const std::string& totalPrefix, const std::string& detailPrefix) override;
    void ProgressDone() override;
    void ProgressRange(TProgressSlot slot, int32_t min, int32_t max, int32_t position) override;
    void ProgressPercent(TProgressSlot slot, int32_t position) override;
    void ProgressText(TProgressSlot slot, const std::string& text, int32_t position) override;
    void ProgressPrefix(TProgressSlot slot, const std::string& text) override;
    void StartProgressAnimation() override;
    void ProcessEvents() override;
    bool IsDetailsPressed() override;
    void SetDetailsPressed(bool pressed) override;
    void SetDetailsEnabled(bool enabled) override;
    void ShowModal() override;
    void HideWindow() override;
    void CloseWindow() override;

    TExecutorPage CurrentPage() const;

    // Controls, for tests and screenshots.
    QLabel* lblCaption() const;
    QLabel* lblDetail() const;
    QLabel* lblStatus() const;
    QFrame* pnlTop() const;
    QFrame* pnlStatus() const;
    QFrame* pnlClient() const;
    QStackedWidget* pcDetail() const;
    QToolButton* ExecuteButton() const;
    QToolButton* DetailsButton() const;
    QGroupBox* gbProgress() const;
    TfrmProgress* ProgressPanel() const;
    QPlainTextEdit* memLog() const;
    QToolButton* btnSaveLog() const;
    QToolButton* btnExit() const;

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Escape does not close the window; leaving goes through the close request.
    void reject() override;

  private:
    void ApplyDetailsLayout();
    void PlaceStatusStrip();
    void EndModal();

    std::unique_ptr<Ui::TfrmPatchExecutor> ui_;
    std::unique_ptr<TfrmProgress> progress_;
    TcPatchExecutor* executor_ = nullptr;
    QEventLoop* modalLoop_ = nullptr;
    bool closing_ = false;
    bool running_ = false; // inside "Виконати"
    int topHeight_ = 0;    // the top panel without the status strip
    int clientHeight_ = 0; // the client panel
};

// Makes the patch window the view of window runs.
void InstallPatchWindow();

#pragma once
// The patch window: product and target version, the change list, "Виконати", the "Детальніше"
// toggle over three pages (changes, progress, result log). A thin view: what a run does is
// decided by the run host behind it.
#include "SharedCode6/Lib/libProgressCaption.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <string>
#include <vector>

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

class TfrmPatchExecutor : public QDialog {
    Q_OBJECT
  public:
    enum class TPage { Info = 0, Progress = 1, Log = 2 };

    // What the buttons and the close request ask of the run host.
    struct THandlers {
        std::function<void()> Execute;
        // Answers true when the error file was saved.
        std::function<bool()> SaveErrorFile;
        // Answers whether the window may close now.
        std::function<bool()> CanClose;
    };

    explicit TfrmPatchExecutor(QWidget* parent = nullptr);
    ~TfrmPatchExecutor() override;

    void SetHandlers(THandlers handlers);
    // Shows the window modally; returns when it has closed.
    void ShowModal();

    // Window caption and application title.
    void SetFormCaption(const std::string& text);
    void SetVersionCaption(const std::string& text);
    void SetVersionDetail(const std::string& text);
    void SetExecuteEnabled(bool enabled);

    // The status line alone.
    void SetStatusText(const std::string& text);
    // "Оновлення триває" with 0..4 dots, one more each call; lets the window repaint.
    void ShowRunningStatus();
    // One line of the run log (a text with line breaks gives several); answers the index of its
    // last line.
    int AddLogLine(const std::string& text);
    // The log's lines, each followed by CR LF.
    std::string GetLogText() const;

    void ShowPage(TPage page);
    TPage CurrentPage() const;
    bool IsDetailsPressed() const;
    // Presses or releases the toggle as the user would; the layout follows.
    void SetDetailsPressed(bool pressed);
    void SetDetailsEnabled(bool enabled);

    // Progress display on the panel's two bars: empty captions, no cancel button, panel visible
    // and animated, page tsProgress.
    void ResetProgress();
    // The panel's bars with these captions for a reporting component.
    void BeginProgress(const std::string& totalCaption, const std::string& detailCaption);
    void EndProgress();
    void SetProgressRange(TProgressSlot slot, int32_t min, int32_t max, int32_t position);
    void SetProgressPercent(TProgressSlot slot, int32_t position);
    void SetProgressText(TProgressSlot slot, const std::string& text, int32_t position);
    void SetProgressPrefix(TProgressSlot slot, const std::string& text);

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
    // Escape does not close the window behind the user's back; only "Вихід" and the close
    // button do, through the leave reminder.
    void reject() override;

  private:
    void ApplyDetailsLayout();
    void PlaceStatusStrip();

    std::unique_ptr<Ui::TfrmPatchExecutor> ui_;
    std::unique_ptr<TfrmProgress> progress_;
    QEventLoop* modalLoop_ = nullptr;
    THandlers handlers_;
    std::vector<std::string> logLines_;
    int statusDots_ = 0;
    int topHeight_ = 0;    // the top panel without the status strip
    int clientHeight_ = 0; // the client panel
};

/*
 * Qt form of the patch window view. The run orchestrator calls it to set texts, pages and
 * progress. The Execute and save-log buttons and close requests go back to the orchestrator,
 * wrapped so that a std::exception becomes an error dialog. ShowModal runs a local event loop that
 * EndModal quits. closeEvent refuses to close during a run unless CloseWindow began the close, and
 * otherwise asks the orchestrator's CloseQuery. The Details toggle switches the dialog between the
 * top panel alone and the top panel plus the client panel, moving the status strip between the top
 * panel and the current page.
 */
#include "runner/gui/fMainPatchExecute.h"

#include "SharedCode6/Lib/gui/cBusyAnimation.h"
#include "SharedCode6/Lib/gui/libProgressBars.h"
#include "SharedCode6/Lib/uDialogs.h"
#include "runner/host/fMainPatchExecute.h"
#include "runner/host/uDisplayHooks.h"
#include "ui_fMainPatchExecute.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QLayout>

#include <exception>

namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// Line breaks of the messages are CR LF or CR alone; the widgets break on LF.
QString Lines(const std::string& text) {
    QString lines = Q(text);
    // CR LF is replaced first so that a pair becomes one LF; the reverse order would give two.
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    lines.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return lines;
}

// An error escaping a button's work must not cross the event loop: it is shown as the
// platform's error display would show it.
template <class F> void Guarded(F&& work) {
    try {
        // Only std::exception and types derived from it are caught; anything else still
        // propagates.
        work();
    } catch (const std::exception& e) {
        TDialogs::MessageDialog(e.what(), TMsgDlgType::Error, {TMsgDlgBtn::OK});
    }
}

} // namespace

TfrmPatchExecutor::TfrmPatchExecutor(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      ui_(std::make_unique<Ui::TfrmPatchExecutor>()) {
    ui_->setupUi(this);
    setObjectName(QStringLiteral("frmPatchExecutor"));
    // Heights are taken from the designer layout before ApplyDetailsLayout first changes them;
    // every later resize is computed from these two values.
    topHeight_ = ui_->pnlStatus->y();
    clientHeight_ = ui_->pnlClient->height();
    ui_->pcDetail->setCurrentWidget(ui_->tsInfo);

    // The progress panel fills its group box; both bars 15 pixels high and as wide as the box
    // less the bars' margins and 5 pixels.
    progress_ = std::make_unique<TfrmProgress>(ui_->gbProgress);
    ui_->gbProgress->layout()->addWidget(progress_.get());
    QMargins gauge = progress_->pnlGauge()->layout()->contentsMargins();
    // The gauge's right margin becomes its left margin plus 5 pixels.
    gauge.setRight(gauge.left() + 5);
    progress_->pnlGauge()->layout()->setContentsMargins(gauge);
    progress_->prgbTotal()->setFixedHeight(15);
    progress_->prgbDetail()->setFixedHeight(15);
    progress_->btnCancel()->hide();
    progress_->lblTotal()->setText(QStringLiteral("Прогрес загалом"));
    progress_->lblDetail()->setText(QStringLiteral("Підготування до модифікації"));

    connect(ui_->ExecuteButton, &QToolButton::clicked, this, [this] {
        // running_ blocks a second Execute while one is running, since ProcessEvents can deliver
        // another click during the run; closeEvent also reads it.
        if (!executor_ || running_)
            return;
        running_ = true;
        Guarded([this] { executor_->Execute(); });
        running_ = false;
    });
    connect(ui_->DetailsButton, &QToolButton::toggled, this, [this] { ApplyDetailsLayout(); });
    connect(ui_->btnSaveLog, &QToolButton::clicked, this, [this] {
        if (executor_)
            Guarded([this] { executor_->SaveLogClicked(); });
    });
    connect(ui_->btnExit, &QToolButton::clicked, this, [this] { close(); });
    // The first layout follows the button's checked state from the designer.
    ApplyDetailsLayout();
}

TfrmPatchExecutor::~TfrmPatchExecutor() = default;

void TfrmPatchExecutor::Attach(TcPatchExecutor& executor) {
    executor_ = &executor;
}

void TfrmPatchExecutor::SetFormCaption(const std::string& text) {
    setWindowTitle(Q(text));
}

void TfrmPatchExecutor::SetVersionCaption(const std::string& text) {
    ui_->lblCaption->setText(Lines(text));
}

void TfrmPatchExecutor::SetVersionDetail(const std::string& text) {
    ui_->lblDetail->setText(Lines(text));
}

void TfrmPatchExecutor::SetExecuteEnabled(bool enabled) {
    ui_->ExecuteButton->setEnabled(enabled);
}

void TfrmPatchExecutor::SetStatusText(const std::string& text) {
    // The status label holds one line, so line breaks become spaces.
    ui_->lblStatus->setText(Lines(text).replace(QLatin1Char('\n'), QLatin1Char(' ')));
}

void TfrmPatchExecutor::AddLogLine(const std::string& text) {
    ui_->memLog->appendPlainText(Lines(text));
}

void TfrmPatchExecutor::ShowPage(TExecutorPage page) {
    // The page index is cast straight from TExecutorPage, so the stacked widget's page order must
    // match that enum's values.
    ui_->pcDetail->setCurrentIndex(static_cast<int>(page));
    PlaceStatusStrip();
}

TExecutorPage TfrmPatchExecutor::CurrentPage() const {
    return static_cast<TExecutorPage>(ui_->pcDetail->currentIndex());
}

bool TfrmPatchExecutor::IsDetailsPressed() {
    return ui_->DetailsButton->isChecked();
}

void TfrmPatchExecutor::SetDetailsPressed(bool pressed) {
    ui_->DetailsButton->setChecked(pressed);
}

void TfrmPatchExecutor::SetDetailsEnabled(bool enabled) {
    ui_->DetailsButton->setEnabled(enabled);
}

void TfrmPatchExecutor::ProgressInit(const std::string& totalPrefix,
                                     const std::string& detailPrefix) {
    TProgressControler::ProgressInit(progress_->prgbTotal(), progress_->prgbDetail(),
                                     progress_->lblTotal(), detailPrefix, totalPrefix,
                                     progress_->btnCancel(), progress_->lblDetail());
}

void TfrmPatchExecutor::ProgressDone() {
    TProgressControler::ProgressDone();
}

void TfrmPatchExecutor::ProgressRange(TProgressSlot slot, int32_t min, int32_t max,
                                      int32_t position) {
    TProgressControler::SetRange(slot, min, max, position);
}

void TfrmPatchExecutor::ProgressPercent(TProgressSlot slot, int32_t position) {
    TProgressControler::SetPercent(slot, position);
}

void TfrmPatchExecutor::ProgressText(TProgressSlot slot, const std::string& text,
                                     int32_t position) {
    TProgressControler::SetText(slot, text, position);
}

void TfrmPatchExecutor::ProgressPrefix(TProgressSlot slot, const std::string& text) {
    TProgressControler::SetPrefix(slot, text);
}

void TfrmPatchExecutor::StartProgressAnimation() {
    progress_->aniProgress()->Start();
    progress_->show();
}

void TfrmPatchExecutor::ProcessEvents() {
    // The repaint draws the progress panel at once, before pending events are handled.
    progress_->repaint();
    QCoreApplication::processEvents();
}

void TfrmPatchExecutor::ShowModal() {
    // closing_ is reset so that each modal session asks CloseQuery again before closing.
    closing_ = false;
    setWindowModality(Qt::ApplicationModal);
    show();
    QEventLoop loop;
    modalLoop_ = &loop;
    // Blocks until EndModal quits the loop; modalLoop_ points at this stack object only while exec
    // runs.
    loop.exec(QEventLoop::DialogExec);
    modalLoop_ = nullptr;
}

void TfrmPatchExecutor::HideWindow() {
    hide();
}

void TfrmPatchExecutor::CloseWindow() {
    // Set before close() so that closeEvent skips both the running check and CloseQuery and
    // accepts.
    closing_ = true;
    close();
    // Quits the loop even if close() did not reach an accepted close event; a second call only
    // hides the window and quits again.
    EndModal();
}

void TfrmPatchExecutor::EndModal() {
    hide();
    // The pointer is null outside ShowModal, and then only the hide takes place.
    if (modalLoop_)
        modalLoop_->quit();
}

void TfrmPatchExecutor::showEvent(QShowEvent* event) {
    ApplyDetailsLayout();
    QDialog::showEvent(event);
}

void TfrmPatchExecutor::closeEvent(QCloseEvent* event) {
    // Leaving in the middle of a run would drop its outcome and, with the run folder, its log.
    if (running_ && !closing_) {
        event->ignore();
        return;
    }
    bool mayClose = true;
    // With closing_ set the orchestrator is not asked; if CloseQuery returns false, the window
    // stays open.
    if (!closing_ && executor_)
        Guarded([this, &mayClose] { mayClose = executor_->CloseQuery(); });
    if (!mayClose) {
        event->ignore();
        return;
    }
    event->accept();
    EndModal();
}

void TfrmPatchExecutor::reject() {}

// Pressed: the status strip sits on the current page and the top panel loses its height; the
// client panel shows below. Released: the strip returns to the bottom of the top panel.
void TfrmPatchExecutor::ApplyDetailsLayout() {
    const bool pressed = IsDetailsPressed();
    const int stripHeight = ui_->pnlStatus->height();
    // Example: topHeight_ 100 and a 24-pixel strip give a 124-pixel top panel and dialog when
    // released; when pressed the top panel is 100 and the dialog is 100 plus clientHeight_.
    const int top = pressed ? topHeight_ : topHeight_ + stripHeight;
    ui_->pnlTop->setFixedHeight(top);
    ui_->pnlClient->move(0, top);
    ui_->pnlClient->setVisible(pressed);
    PlaceStatusStrip();
    // Only the height changes with the toggle; the fixed size keeps the user from resizing the
    // dialog.
    setFixedSize(width(), top + (pressed ? clientHeight_ : 0));
}

void TfrmPatchExecutor::PlaceStatusStrip() {
    QFrame* strip = ui_->pnlStatus;
    if (IsDetailsPressed()) {
        QWidget* page = ui_->pcDetail->currentWidget();
        // Every page needs a layout; addWidget reparents the strip onto the current page.
        if (strip->parentWidget() != page)
            page->layout()->addWidget(strip);
    } else if (strip->parentWidget() != ui_->pnlTop) {
        // setParent leaves a widget hidden, which is why the strip is shown at the end.
        strip->setParent(ui_->pnlTop);
        // The strip sits directly below the part of the top panel that topHeight_ measures.
        strip->setGeometry(0, topHeight_, ui_->pnlTop->width(), strip->height());
    }
    strip->show();
}

QLabel* TfrmPatchExecutor::lblCaption() const {
    return ui_->lblCaption;
}
QLabel* TfrmPatchExecutor::lblDetail() const {
    return ui_->lblDetail;
}
QLabel* TfrmPatchExecutor::lblStatus() const {
    return ui_->lblStatus;
}
QFrame* TfrmPatchExecutor::pnlTop() const {
    return ui_->pnlTop;
}
QFrame* TfrmPatchExecutor::pnlStatus() const {
    return ui_->pnlStatus;
}
QFrame* TfrmPatchExecutor::pnlClient() const {
    return ui_->pnlClient;
}
QStackedWidget* TfrmPatchExecutor::pcDetail() const {
    return ui_->pcDetail;
}
QToolButton* TfrmPatchExecutor::ExecuteButton() const {
    return ui_->ExecuteButton;
}
QToolButton* TfrmPatchExecutor::DetailsButton() const {
    return ui_->DetailsButton;
}
QGroupBox* TfrmPatchExecutor::gbProgress() const {
    return ui_->gbProgress;
}
TfrmProgress* TfrmPatchExecutor::ProgressPanel() const {
    return progress_.get();
}
QPlainTextEdit* TfrmPatchExecutor::memLog() const {
    return ui_->memLog;
}
QToolButton* TfrmPatchExecutor::btnSaveLog() const {
    return ui_->btnSaveLog;
}
QToolButton* TfrmPatchExecutor::btnExit() const {
    return ui_->btnExit;
}

void InstallPatchWindow() {
    // The factory makes a new window each time it is called.
    SetPatchWindowFactory([] { return std::make_unique<TfrmPatchExecutor>(); });
}

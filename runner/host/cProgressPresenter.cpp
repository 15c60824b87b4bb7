/*
 * Turns progress reports into calls on the window view and its status line. Engine reports choose
 * the detail or total bar by IsDetail. Each then advances the running-dots status and pumps the
 * view's events, so the window keeps responding during a long run. The backup's reports drive the
 * bars directly. BeginProgress and SetDetailCaption remember the captions that SetTotalPosition
 * joins into the status line.
 */
#include "runner/host/cProgressPresenter.h"

#include "platform/text/Format.h"

namespace {

const char* const kRunningStatus = "Оновлення триває";

TProgressSlot SlotOf(const TProgressParam& param) {
    return param.IsDetail ? TProgressSlot::Detail : TProgressSlot::Total;
}

} // namespace

void TcProgressPresenter::ShowStatus(const std::string& text) {
    view_.SetStatusText(text);
    log_.AddLine(text);
}

void TcProgressPresenter::RunWithProgress(const std::function<void()>& procedure) {
    // Empty captions give fresh bars before the progress page is shown.
    view_.ProgressInit({}, {});
    view_.ShowPage(TExecutorPage::Progress);
    view_.SetExecuteEnabled(false);
    view_.StartProgressAnimation();
    try {
        procedure();
    } catch (...) {
        view_.ShowPage(TExecutorPage::Log);
        throw;
    }
    view_.ShowPage(TExecutorPage::Log);
}

// ---- IProgressUpdater

void TcProgressPresenter::ShowRunningStatus() {
    view_.SetStatusText(kRunningStatus + std::string(static_cast<std::size_t>(statusDots_), '.'));
    // The dots cycle through 0 to 4: the status shows no dots, then one, up to four, then none
    // again.
    statusDots_ = (statusDots_ + 1) % 5;
    view_.ProcessEvents();
}

void TcProgressPresenter::StartProgress(const TProgressParam& param) {
    // For an engine report, Value is the range's upper end and Position the current one.
    view_.ProgressRange(SlotOf(param), param.Min, param.Value, param.Position);
    ShowRunningStatus();
}

void TcProgressPresenter::StepProgress(const TProgressParam& param) {
    view_.ProgressText(SlotOf(param), param.Text, param.Value);
    ShowRunningStatus();
}

void TcProgressPresenter::AddMessage(const std::string& text) {
    ShowStatus(text);
}

bool TcProgressPresenter::IsCancelled() {
    return IsProgressStopped();
}

void TcProgressPresenter::FinishProgress(int32_t position) {
    view_.ProgressText(TProgressSlot::Detail, {}, position);
    ShowRunningStatus();
}

// ---- IShowProgress

void TcProgressPresenter::BeginProgress(const std::string& totalCaption,
                                        const std::string& detailCaption) {
    view_.ProgressInit(totalCaption, detailCaption);
    totalCaption_ = totalCaption;
}

void TcProgressPresenter::SetTotalRange(int32_t min, int32_t max, int32_t position) {
    view_.ProgressRange(TProgressSlot::Total, min, max, position);
}

void TcProgressPresenter::SetDetailRange(int32_t min, int32_t max, int32_t position) {
    view_.ProgressRange(TProgressSlot::Detail, min, max, position);
}

void TcProgressPresenter::SetTotalCaption(const std::string& text) {
    view_.ProgressPrefix(TProgressSlot::Total, text);
}

void TcProgressPresenter::SetDetailCaption(const std::string& text) {
    view_.ProgressPrefix(TProgressSlot::Detail, text);
    detailCaption_ = text;
}

void TcProgressPresenter::SetTotalPosition(int32_t position) {
    view_.ProgressPercent(TProgressSlot::Total, position);
    // With total caption "Backup", position 40 and detail caption "tables", the status reads
    // "Backup: 40% (tables)"; an empty detail caption leaves only a trailing space.
    view_.SetStatusText(pr::text::Format(
        "%s: %d%% %s", {totalCaption_, position,
                        detailCaption_.empty() ? std::string() : "(" + detailCaption_ + ")"}));
}

void TcProgressPresenter::SetDetailPosition(int32_t position) {
    view_.ProgressPercent(TProgressSlot::Detail, position);
}

void TcProgressPresenter::EndProgress() {
    view_.ProgressDone();
}

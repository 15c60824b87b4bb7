/*
 * Routes the update engine's progress reports (IProgressUpdater) and the backup's progress calls
 * (IShowProgress) to the window's view. Engine reports choose the total or detail bar from their
 * IsDetail flag. Each engine report also advances the animated status line and lets the window
 * process pending events. The backup side keeps its total and detail captions so that
 * SetTotalPosition can build the status line from them. BeginProgress sets the total caption and
 * should run before the first position is shown.
 */
#include "runner/host/fMainPatchExecute.h"

#include "platform/text/Format.h"

using pr::text::Format;

namespace {

const char* const kRunningStatus = "Оновлення триває";

} // namespace

// The window's presentation of the engine's reports and of the backup's progress.

// ---- IProgressUpdater

void TcPatchExecutor::ShowRunningStatus() {
    view_.SetStatusText(kRunningStatus + std::string(static_cast<std::size_t>(statusDots_), '.'));
    // Cycles the dot count 0, 1, 2, 3, 4, 0, so successive calls show the status with zero to four
    // trailing dots.
    statusDots_ = (statusDots_ + 1) % 5;
    view_.ProcessEvents();
}

static TProgressSlot SlotOf(const TProgressParam& param) {
    return param.IsDetail ? TProgressSlot::Detail : TProgressSlot::Total;
}

void TcPatchExecutor::StartProgress(const TProgressParam& param) {
    // Here Value serves as the range maximum, while StepProgress uses the same field as the bar
    // position.
    view_.ProgressRange(SlotOf(param), param.Min, param.Value, param.Position);
    ShowRunningStatus();
}

void TcPatchExecutor::StepProgress(const TProgressParam& param) {
    view_.ProgressText(SlotOf(param), param.Text, param.Value);
    ShowRunningStatus();
}

void TcPatchExecutor::AddMessage(const std::string& text) {
    ShowStatus(text);
}

bool TcPatchExecutor::IsCancelled() {
    return IsProgressStopped();
}

void TcPatchExecutor::FinishProgress(int32_t position) {
    view_.ProgressText(TProgressSlot::Detail, {}, position);
    ShowRunningStatus();
}

void TcPatchExecutor::SaveLog(const std::string& name, const std::string& text) {
    AddResultFile(name, text);
}

// ---- IShowProgress

void TcPatchExecutor::BeginProgress(const std::string& totalCaption,
                                    const std::string& detailCaption) {
    view_.ProgressInit(totalCaption, detailCaption);
    totalCaption_ = totalCaption;
}

void TcPatchExecutor::SetTotalRange(int32_t min, int32_t max, int32_t position) {
    view_.ProgressRange(TProgressSlot::Total, min, max, position);
}

void TcPatchExecutor::SetDetailRange(int32_t min, int32_t max, int32_t position) {
    view_.ProgressRange(TProgressSlot::Detail, min, max, position);
}

void TcPatchExecutor::SetTotalCaption(const std::string& text) {
    view_.ProgressPrefix(TProgressSlot::Total, text);
}

void TcPatchExecutor::SetDetailCaption(const std::string& text) {
    view_.ProgressPrefix(TProgressSlot::Detail, text);
    detailCaption_ = text;
}

void TcPatchExecutor::SetTotalPosition(int32_t position) {
    view_.ProgressPercent(TProgressSlot::Total, position);
    // For caption "Backup", position 40 and detail caption "tables" this gives "Backup: 40%
    // (tables)". With no detail caption the bracketed part is empty.
    view_.SetStatusText(Format(
        "%s: %d%% %s", {totalCaption_, position,
                        detailCaption_.empty() ? std::string() : "(" + detailCaption_ + ")"}));
}

void TcPatchExecutor::SetDetailPosition(int32_t position) {
    view_.ProgressPercent(TProgressSlot::Detail, position);
}

void TcPatchExecutor::EndProgress() {
    view_.ProgressDone();
}

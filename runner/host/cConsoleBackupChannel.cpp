/*
 * Collects a backup or restore operation's output. Each log line goes both into lines_ and to the
 * run log. Errors are also kept in errors_, which Begin clears for each operation. Captions become
 * zero-position step messages to the presentation, and a question is logged and answered no. The
 * cancellable_ flag decides whether the presentation's stop request reaches the operation.
 */
#include "runner/host/cConsoleBackupChannel.h"

#include "SharedCode6/Lib/libMessageDlg.h"
#include "platform/core/InternalCheck.h"
#include "platform/text/Strings.h"
#include "runner/host/cRunLog.h"
#include "runner/host/uServerKey.h"

#include <utility>

TcConsoleBackupChannel::TcConsoleBackupChannel(std::shared_ptr<IProgressUpdater> presentation,
                                               TcRunLog& log)
    : presentation_(std::move(presentation)), log_(log) {
    // IsCancelled and ShowCaption dereference the presentation without a check, so it must never
    // be null.
    pr::InternalCheck(presentation_ != nullptr);
}

void TcConsoleBackupChannel::SetPresentation(std::shared_ptr<IProgressUpdater> presentation) {
    pr::InternalCheck(presentation != nullptr);
    presentation_ = std::move(presentation);
}

void TcConsoleBackupChannel::Begin(bool cancellable) {
    errors_.clear();
    cancellable_ = cancellable;
}

std::string TcConsoleBackupChannel::Errors() const {
    // TrimRight removes the line break after the last error.
    return pr::text::TrimRight(pr::text::JoinLinesCrLf(errors_));
}

std::string TcConsoleBackupChannel::Text() const {
    return pr::text::JoinLinesCrLf(lines_);
}

void TcConsoleBackupChannel::ShowError(const std::string& text) {
    errors_.push_back(text);
    AddLog(text);
}

int32_t TcConsoleBackupChannel::AddLog(const std::string& text) {
    lines_.push_back(text);
    // Returns whatever the run log returns for the line.
    return log_.AddLine(text);
}

int32_t TcConsoleBackupChannel::AskYesNo(const std::string& text) {
    AddLog(text);
    return msg_result::No;
}

void TcConsoleBackupChannel::GetServerRegistryKey(std::string& key) {
    key = ::GetServerRegistryKey();
}

void TcConsoleBackupChannel::BeginProgress(const std::string& totalCaption,
                                           const std::string& detailCaption) {
    ShowCaption(totalCaption);
    ShowCaption(detailCaption);
}

bool TcConsoleBackupChannel::IsCancelled() {
    // A non-cancellable operation ignores the presentation's cancel request.
    return cancellable_ && presentation_->IsCancelled();
}

void TcConsoleBackupChannel::ShowCaption(const std::string& text) {
    const std::string caption = pr::text::Trim(text);
    // Blank captions are not shown.
    if (!caption.empty())
        presentation_->StepProgress(MakeStepProgress(0, false, caption));
}

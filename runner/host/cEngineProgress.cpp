#include "runner/host/cEngineProgress.h"

#include "platform/core/InternalCheck.h"
#include "runner/host/cRunLog.h"

TcEngineProgress::TcEngineProgress(std::shared_ptr<IProgressUpdater> presentation, TcRunLog& log)
    : presentation_(std::move(presentation)), log_(log) {
    pr::InternalCheck(presentation_ != nullptr);
}

void TcEngineProgress::StartProgress(const TProgressParam& param) {
    presentation_->StartProgress(param);
}

void TcEngineProgress::StepProgress(const TProgressParam& param) {
    presentation_->StepProgress(param);
}

void TcEngineProgress::AddMessage(const std::string& text) {
    presentation_->AddMessage(text);
}

bool TcEngineProgress::IsCancelled() {
    return presentation_->IsCancelled();
}

void TcEngineProgress::FinishProgress(int32_t position) {
    presentation_->FinishProgress(position);
}

void TcEngineProgress::SaveLog(const std::string& name, const std::string& text) {
    log_.AddResultFile(name, text);
}

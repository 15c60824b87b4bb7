/*
 * Passes the engine's progress calls on to the presentation and records them along the way. Starts
 * and steps are given to the recorder's Progress first. Messages, finishing and saved logs first
 * end the recorder's current folder. Saved logs go to the run log's result files instead of the
 * presentation. MakeEngineProgress returns the plain form for console runs and the verified form
 * otherwise.
 */
#include "runner/host/cEngineProgress.h"

#include "platform/core/InternalCheck.h"
#include "runner/host/cRunLog.h"
#include "runner/host/cRunRecorder.h"

TcEngineProgress::TcEngineProgress(std::shared_ptr<IProgressUpdater> presentation, TcRunLog& log,
                                   TcRunRecorder& recorder)
    : presentation_(std::move(presentation)), log_(log), recorder_(recorder) {
    pr::InternalCheck(presentation_ != nullptr);
}

void TcEngineProgress::StartProgress(const TProgressParam& param) {
    // The step is recorded before it is shown.
    recorder_.Progress(param);
    presentation_->StartProgress(param);
}

void TcEngineProgress::StepProgress(const TProgressParam& param) {
    recorder_.Progress(param);
    presentation_->StepProgress(param);
}

void TcEngineProgress::AddMessage(const std::string& text) {
    recorder_.EndFolder();
    presentation_->AddMessage(text);
}

bool TcEngineProgress::IsCancelled() {
    return presentation_->IsCancelled();
}

void TcEngineProgress::FinishProgress(int32_t position) {
    recorder_.EndFolder();
    presentation_->FinishProgress(position);
}

void TcEngineProgress::SaveLog(const std::string& name, const std::string& text) {
    recorder_.EndFolder();
    // A saved log reaches only the run log, never the presentation.
    log_.AddResultFile(name, text);
}

std::shared_ptr<IProgressUpdater> MakeEngineProgress(bool console,
                                                     std::shared_ptr<IProgressUpdater> presentation,
                                                     TcRunLog& log, TcRunRecorder& recorder,
                                                     IDataVerifier& verifier) {
    // The verifier is used only by the window form; a console run ignores it.
    if (console)
        return std::make_shared<TcEngineProgress>(std::move(presentation), log, recorder);
    return std::make_shared<TcVerifiedEngineProgress>(std::move(presentation), log, recorder,
                                                      verifier);
}

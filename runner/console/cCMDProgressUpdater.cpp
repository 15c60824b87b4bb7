#include "runner/console/cCMDProgressUpdater.h"

#include "SharedCode6/Class/cCMDCommands.h"
#include "platform/text/Format.h"
#include "runner/host/fMainPatchExecute.h"

#include <cstdio>

TCMDProgressUpdater::TCMDProgressUpdater(std::string stopAfter, TClock clock)
    : stopAfter_(std::move(stopAfter)), clock_(std::move(clock)) {}

std::shared_ptr<TCMDProgressUpdater> TCMDProgressUpdater::Create(TcPatchExecutor& window,
                                                                 const std::string& stopAfter) {
    auto sink = std::make_shared<TCMDProgressUpdater>(stopAfter);
    window.SetEngineProgress(sink);
    return sink;
}

void TCMDProgressUpdater::PrintCaption(const std::string& text) {
    if (text == lastCaption_)
        return;
    lastCaption_ = text;
    const std::time_t now = clock_();
    std::tm local{};
    localtime_r(&now, &local);
    char time[16];
    std::snprintf(time, sizeof time, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
    WriteConsoleLine(pr::text::Format("%s>> %s", {time, text}));
}

void TCMDProgressUpdater::StartProgress(const TProgressParam& param) {
    PrintCaption(param.Text);
}

void TCMDProgressUpdater::StepProgress(const TProgressParam& param) {
    PrintCaption(param.Text);
}

void TCMDProgressUpdater::AddMessage(const std::string& text) {
    WriteConsoleLine(text);
}

bool TCMDProgressUpdater::IsCancelled() {
    return !stopAfter_.empty() && stopAfter_ == lastCaption_;
}

void TCMDProgressUpdater::FinishProgress(int32_t /*position*/) {
    *CMDConsole().Out << '.' << std::flush;
}

/*
 * Turns the run's progress calls into console lines: each new caption on a fresh line after the
 * time, a dot per finished progress left on an open line, and messages on lines of their own.
 * lastCaption_ and lastMessage_ let repeats be skipped and let IsCancelled match the stop-after
 * caption.
 */
#include "runner/console/cCMDProgressUpdater.h"

#include "SharedCode6/Class/cCMDCommands.h"
#include "platform/text/Format.h"
#include "platform/text/Strings.h"
#include "platform/text/Time.h"
#include "runner/host/cStopSignals.h"

TCMDProgressUpdater::TCMDProgressUpdater(std::string stopAfter, TClock clock)
    : stopAfter_(std::move(stopAfter)), clock_(std::move(clock)) {}

void TCMDProgressUpdater::PrintCaption(const std::string& text) {
    // A blank caption (the engine's first report) tells nothing.
    if (text.empty() || text == lastCaption_)
        return;
    EndLine();
    lastCaption_ = text;
    // Clearing the last message lets AddMessageOnce print the same text again after a new caption.
    lastMessage_.clear();
    const std::string time = pr::text::LongTime(pr::text::LocalTime(clock_()));
    WriteConsoleLine(pr::text::Format("%s>> %s", {time, text}));
}

void TCMDProgressUpdater::StartProgress(const TProgressParam& param) {
    PrintCaption(param.Text);
}

void TCMDProgressUpdater::StepProgress(const TProgressParam& param) {
    PrintCaption(param.Text);
}

void TCMDProgressUpdater::AddMessage(const std::string& text) {
    EndLine();
    // Texts of logs and dialogs end their lines with CR LF; the terminal's end with LF.
    WriteConsoleLine(pr::text::ReplaceAll(text, "\r\n", "\n"));
    lastMessage_ = text;
}

void TCMDProgressUpdater::AddMessageOnce(const std::string& text) {
    if (lineOpen_ || text != lastMessage_)
        AddMessage(text);
}

bool TCMDProgressUpdater::IsCancelled() {
    // The stop comes once the caption equal to stopAfter has been printed, so every later check
    // answers true.
    return TcStopSignals::Received() || (!stopAfter_.empty() && stopAfter_ == lastCaption_);
}

void TCMDProgressUpdater::FinishProgress(int32_t /*position*/) {
    *CMDConsole().Out << '.' << std::flush;
    lineOpen_ = true;
    lastMessage_.clear();
}

void TCMDProgressUpdater::EndLine() {
    if (lineOpen_)
        WriteConsoleLine();
    lineOpen_ = false;
}

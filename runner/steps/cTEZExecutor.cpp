#include "runner/steps/cTEZExecutor.h"

#include "platform/core/InternalCheck.h"
#include "platform/db/Error.h"
#include "platform/db/Session.h"
#include "platform/text/Cp1251.h"
#include "platform/text/Format.h"
#include "platform/text/Strings.h"
#include "platform/text/Time.h"

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

std::unique_ptr<TcOraScript>& SharedRunner() {
    static std::unique_ptr<TcOraScript> runner;
    return runner;
}

// The output, or its head and tail when it is longer than the limit; the last line always.
std::string ErrorItem(const std::string& output, std::size_t limit) {
    if (output.size() <= limit)
        return output;
    std::size_t headEnd = 0;
    for (int line = 0; line < 3 && headEnd != std::string::npos; ++line) {
        headEnd = output.find("\r\n", headEnd);
        if (headEnd != std::string::npos)
            headEnd += 2;
    }
    // The tail starts at a line: the first one that fits, or the last one.
    const std::size_t before = output.rfind("\r\n", output.size() - 3); // output ends with CR LF
    const std::size_t lastLine = before == std::string::npos ? 0 : before + 2;
    std::size_t tail = output.find("\r\n", output.size() - limit);
    tail = tail == std::string::npos ? lastLine : std::min(tail + 2, lastLine);
    if (headEnd == std::string::npos || tail <= headEnd)
        return output;
    return output.substr(0, headEnd) + "...\r\n" + output.substr(tail);
}


std::string MixedEncodingText(const std::string& fileName, std::string_view bytes,
                              std::size_t offset) {
    char byte[8];
    std::snprintf(byte, sizeof byte, "0x%02X", static_cast<unsigned char>(bytes[offset]));
    return pr::text::Format("Файл \"%s\" змішує кодування UTF-8 і 1251: байт %s зі зміщенням %s "
                            "не є UTF-8. Скрипт не виконано.",
                            {fileName, byte, std::to_string(offset)});
}

} // namespace

TStringStream* TrExecutorParams::StringStream() const {
    const auto* stream = std::get_if<TStringStream*>(&Stream);
    return stream ? *stream : nullptr;
}

TMemoryStream* TrExecutorParams::MemoryStream() const {
    const auto* stream = std::get_if<TMemoryStream*>(&Stream);
    return stream ? *stream : nullptr;
}

TcOraScript::TcOraScript(pr::db::Session* session) : Script(session) {
    SetOnError([this](Script&, const pr::db::Error& error) {
        ErrLog.push_back(ErrorItem(OutputText(), kErrLogItemLimit));
        if (CommandErrorWatch)
            CommandErrorWatch(StepName, error);
    });
}

TcOraScript& GetOraScript() {
    auto& runner = SharedRunner();
    if (!runner)
        runner = std::make_unique<TcOraScript>(nullptr);
    return *runner;
}

void GetErrLogText(std::string& text) {
    if (const auto& runner = SharedRunner())
        text = pr::text::JoinLinesCrLf(runner->ErrLog);
}

void GetExecLogText(std::string& text) {
    if (const auto& runner = SharedRunner())
        text = pr::text::JoinLinesCrLf(runner->ExecLog);
}

void ClearExecLog() {
    if (const auto& runner = SharedRunner())
        runner->ExecLog.clear();
}

void ReleaseOraScript() {
    SharedRunner().reset();
}

TcBaseExecutor::TcBaseExecutor() = default;
TcBaseExecutor::~TcBaseExecutor() = default;

void TcExecutorDeleter::operator()(TcBaseExecutor* executor) const noexcept {
    executor->Finalize();
    std::default_delete<TcBaseExecutor>()(executor);
}

bool TcBaseExecutor::Execute(const TrExecutorParams& params) {
    Params = params;
    PrepareScript();
    return true;
}

void TcBaseExecutor::PrepareScript() {
    TcOraScript& script = GetOraScript();
    script.StepName = Params.FileName;
    script.Lines().clear();
    script.ClearOutput();
    script.Lines().push_back(std::string(kStepBannerRule) + "\r\n/* " + Params.FileName +
                             " */\r\n" + kStepBannerRule);
}

void TcBaseExecutor::Rollback(const std::string& message) {
    TcOraScript& script = GetOraScript();
    pr::db::Session* session = script.GetSession();
    pr::InternalCheck(session != nullptr);
    try {
        session->BreakExecution();
        // A lost connection has been rolled back by the server already.
        if (session->Connected())
            session->Rollback();
    } catch (...) {
        script.ErrLog.push_back(message);
        throw;
    }
    script.ErrLog.push_back(message);
}

void TcBaseExecutor::Commit() {
    TcOraScript& script = GetOraScript();
    pr::InternalCheck(script.GetSession() != nullptr);
    script.GetSession()->Commit();
    script.ExecLog.emplace_back("Модифікація успішно виконана");
}

void TcBaseExecutor::GetElapsedText(std::string& text) const {
    using namespace std::chrono;
    constexpr milliseconds kDay = hours(24);
    // Below 0.00069 of a day (59.616 s) counts as under a minute. A step that passes midnight
    // ends "earlier" than it started: a day is added back.
    milliseconds elapsed = (EndTime - StartTime) % kDay;
    if (elapsed < milliseconds::zero())
        elapsed += kDay;
    if (elapsed.count() < 59616)
        text = "Час виконання < 1 хвилини\r\n";
    else
        text = "Час виконання: " + pr::text::SpanText(elapsed) + "\r\n";
}

bool TcBaseExecutor::Timed(const std::function<bool()>& step,
                           const std::function<void()>& atEnd) {
    const auto finish = [&] {
        EndTime = Now();
        if (atEnd)
            atEnd();
        std::string elapsed;
        GetElapsedText(elapsed);
        GetOraScript().ExecLog.push_back(std::move(elapsed));
    };
    StartTime = Now();
    bool answer = false;
    try {
        answer = step();
    } catch (...) {
        finish();
        throw;
    }
    finish();
    return answer;
}

bool TcScriptExecutor::Execute(const TrExecutorParams& params) {
    TcBaseExecutor::Execute(params);
    const TStringStream* stream = Params.StringStream();
    if (!stream)
        return true;
    TcOraScript& script = GetOraScript();
    // Scripts reach the server as UTF-8; older ones are code page 1251. A text mixing both is
    // refused: either reading would store a part of it garbled.
    const std::string& text = stream->DataString;
    const pr::text::TextEncoding encoding = pr::text::DetectEncoding(text);
    if (encoding.kind == pr::text::TextEncoding::Kind::Mixed) {
        const std::string output = script.Lines().front() + "\r\n" +
                                   MixedEncodingText(Params.FileName, text, encoding.firstBadByte) +
                                   "\r\n";
        script.ErrLog.push_back(output);
        script.ExecLog.push_back(output);
        return false;
    }
    script.Lines().push_back(encoding.kind == pr::text::TextEncoding::Kind::Cp1251
                                 ? pr::text::Cp1251ToUtf8(text)
                                 : text);
    return Timed([&] { return script.Execute(); },
                 [&] { script.ExecLog.push_back(script.TakeOutput()); });
}

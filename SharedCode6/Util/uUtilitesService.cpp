/*
 * Runs external programs and drives services through commands kept in the registry. ExecAndWait
 * starts an argument vector without capturing output and returns the raw exit code. ExecAndCapture
 * merges stderr into stdout, gathers the output as lines while the program runs, and reports only
 * 0 or -1. The service helpers read the status, start and stop commands for a server key with
 * ReadCommands, fill in the service name with CommandWords, and run them through ExecAndWait,
 * mapping the status command's exit code to a State. A start or stop runs only after the status
 * shows the service in the opposite state.
 */
#include "SharedCode6/Util/uUtilites.h"

#include "platform/core/InternalCheck.h"
#include "platform/process/Process.h"
#include "platform/registry/RegistryFile.h"
#include "platform/service/Service.h"

#include <chrono>
#include <exception>
#include <optional>

namespace {

using pr::service::State;

// Adds the complete lines of text from `from` on; answers where the unfinished last line begins.
std::size_t AddLines(const std::string& text, std::size_t from, std::vector<std::string>& lines,
                     bool all) {
    // With text "a\r\nb\nc" and from 0, the loop adds "a" (its carriage return dropped) and "b",
    // then returns 5, the offset of "c". With all set, it also adds "c" and returns 6, the text's
    // size.
    for (;;) {
        const std::size_t end = text.find('\n', from);
        if (end == std::string::npos)
            break;
        std::string line = text.substr(from, end - from);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
        from = end + 1;
    }
    // ExecAndCapture sets all only after the process has ended, so an unterminated final line is
    // still kept.
    if (all && from < text.size()) {
        lines.push_back(text.substr(from));
        from = text.size();
    }
    return from;
}

// Any std::exception thrown while launching becomes an empty result, which the callers report as
// -1.
std::optional<pr::process::Process> Start(pr::process::Options options) {
    try {
        return pr::process::Process(std::move(options));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// code ends as 0 whenever the status exit code maps to a known state. It keeps the raw exit code,
// or -1 if the status command could not start, only for Unknown.
State ServiceState(const std::string& serverKey, const std::string& serviceName, int32_t& code) {
    const auto commands = pr::service::ReadCommands(pr::registry::RegistryFile(), serverKey);
    code = ExecAndWait(pr::service::CommandWords(commands.status, serviceName));
    const State state = pr::service::StateOfStatusCode(code);
    if (state != State::Unknown)
        code = 0;
    return state;
}

// True only when the service was first found stopped (for a start) or running (for a stop) and the
// chosen command then exits with 0. The commands are read from the registry again here, after
// ServiceState read them.
bool RunServiceCommand(const std::string& serverKey, const std::string& serviceName, int32_t mode) {
    if (!IsServiceInState(serverKey, serviceName, mode))
        return false;
    const auto commands = pr::service::ReadCommands(pr::registry::RegistryFile(), serverKey);
    const std::string& command = mode == kServiceCanStart ? commands.start : commands.stop;
    return ExecAndWait(pr::service::CommandWords(command, serviceName)) == 0;
}

} // namespace

int32_t ExecAndWait(const std::vector<std::string>& words, const TExecCallback& callback) {
    pr::process::Options options;
    options.argv = words;
    options.captureOutput = false;
    options.slice = std::chrono::milliseconds(5000);
    // The slice number passed in is ignored: each slice reports 0, and 100 follows once the
    // process has ended.
    if (callback)
        options.onSlice = [&callback](int) { callback(0); };
    std::optional<pr::process::Process> child = Start(std::move(options));
    // A launch failure returns -1 without calling the callback at all.
    if (!child)
        return -1;
    const int code = child->Wait();
    if (callback)
        callback(100);
    return code;
}

int32_t ExecAndWait(const std::string& commandLine, const TExecCallback& callback) {
    return ExecAndWait(pr::service::SplitWords(commandLine), callback);
}

int32_t ExecAndCapture(const std::string& commandLine, std::vector<std::string>* output,
                       const TExecCallback& callback) {
    return ExecAndCapture(pr::service::SplitWords(commandLine), output, callback);
}

int32_t ExecAndCapture(const std::vector<std::string>& words, std::vector<std::string>* output,
                       const TExecCallback& callback,
                       const std::vector<std::pair<std::string, std::string>>& environment) {
    // output must be given. Lines are appended, so any earlier content stays.
    pr::InternalCheck(output != nullptr);
    int32_t tick = 0;
    if (callback)
        callback(0);
    pr::process::Options options;
    options.argv = words;
    options.env = environment;
    options.mergeStderr = true;
    options.slice = std::chrono::milliseconds(2000);
    pr::process::Process* running = nullptr;
    std::size_t taken = 0;
    // taken is the offset in the output read so far where the unfinished line starts, so each
    // slice adds only lines completed since the last one, and none twice. tick counts slices from
    // 0, so the first slice repeats the 0 already sent before the start.
    options.onSlice = [&](int) {
        taken = AddLines(running->Out(), taken, *output, false);
        if (callback)
            callback(tick);
        ++tick;
    };
    std::optional<pr::process::Process> child = Start(std::move(options));
    if (!child) {
        if (callback)
            callback(100);
        return -1;
    }
    // The slice handler reaches the output through this pointer, which can be set only once the
    // Process exists.
    running = &*child;
    const int code = child->Wait();
    // After the end, the last line is added even if it has no newline.
    AddLines(child->Out(), taken, *output, true);
    if (callback)
        callback(100);
    // Any nonzero exit code becomes -1, so callers see only success or failure.
    return code == 0 ? 0 : -1;
}

bool IsServiceInState(const std::string& serverKey, const std::string& serviceName, int32_t mode,
                      int32_t* errorCode) {
    // Only the two modes are accepted; any other goes to RaiseInternalCheck.
    if (mode != kServiceCanStart && mode != kServiceCanStop)
        pr::RaiseInternalCheck(
            "Разработнику: данный режим проверки для сервиса не предусмотрен\r\n");
    int32_t code = 0;
    const State state = ServiceState(serverKey, serviceName, code);
    if (errorCode)
        *errorCode = code;
    // kServiceCanStart asks whether the service is stopped, and kServiceCanStop whether it is
    // running. An Unknown state answers false for both.
    return state == (mode == kServiceCanStart ? State::Stopped : State::Running);
}

bool StartServiceByNet(const std::string& serverKey, const std::string& serviceName) {
    return RunServiceCommand(serverKey, serviceName, kServiceCanStart);
}

bool StopServiceByNet(const std::string& serverKey, const std::string& serviceName) {
    return RunServiceCommand(serverKey, serviceName, kServiceCanStop);
}

/*
 * Builds the run's record from the engine's progress reports and the shared script runner's error
 * log. Attach resets the record and notes the log's current length. It also installs a watch that
 * keys each failing command's step and server error by its log index. Progress and EndFolder first
 * close the open step, which hands the log items added since to the open step or folder. Detach,
 * also run by the destructor, removes the watch.
 */
#include "runner/host/cRunRecorder.h"

#include "platform/db/Error.h"
#include "runner/steps/cTEZExecutor.h"

#include <string_view>

namespace {

// The first line of a text that is not empty and not part of the step banner opening a script's
// output ("/****/", "/* name */").
std::string FirstLine(std::string_view text) {
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // Without a newline the rest of the text is the last line, and the loop ends after it.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (!line.empty() && !(line.starts_with("/*") && line.ends_with("*/")))
            return std::string(line);
    }
    return {};
}

} // namespace

TcRunRecorder::~TcRunRecorder() {
    Detach();
}

void TcRunRecorder::Attach() {
    folders_.clear();
    serviceScripts_.clear();
    folderOpen_ = false;
    stepList_ = nullptr;
    commandErrors_.clear();
    TcOraScript& runner = GetOraScript();
    // Items already in the log before Attach are skipped rather than given to this run's steps.
    errorsTaken_ = runner.ErrLog.size();
    runner.CommandErrorWatch = [this](const std::string& step, const pr::db::Error& error) {
        // The key is the newest item's index, size minus one, which is the position TakeErrors
        // later looks up.
        commandErrors_[GetOraScript().ErrLog.size() - 1] = {
            step, {error.SqlState(), FirstLine(error.what())}};
    };
    attached_ = true;
}

void TcRunRecorder::Detach() noexcept {
    if (!attached_)
        return;
    attached_ = false;
    GetOraScript().CommandErrorWatch = nullptr;
}

void TcRunRecorder::TakeErrors() {
    if (!attached_)
        return;
    const std::vector<std::string>& log = GetOraScript().ErrLog;
    for (; errorsTaken_ < log.size(); ++errorsTaken_) {
        const auto command = commandErrors_.find(errorsTaken_);
        // An item with no watched command gets an empty SQLSTATE and the first line of its log
        // text.
        TStepError error = command != commandErrors_.end()
                               ? command->second.second
                               : TStepError{{}, FirstLine(log[errorsTaken_])};
        // A command of the driver's own records, run while a step was open, is not the step's.
        const bool ofStep = stepList_ && (command == commandErrors_.end() ||
                                          command->second.first == stepList_->back().Name);
        // A command recorded under another step name while step "a.sql" is open goes to the open
        // folder, or is dropped when no folder is open.
        if (ofStep)
            stepList_->back().Errors.push_back(std::move(error));
        else if (folderOpen_)
            folders_.back().Errors.push_back(std::move(error));
    }
}

void TcRunRecorder::EndStep() {
    TakeErrors();
    if (!stepList_)
        return;
    stepList_->back().Milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now() - stepStart_)
                                         .count();
    stepList_ = nullptr;
}

void TcRunRecorder::EndFolder() {
    EndStep();
    folderOpen_ = false;
}

void TcRunRecorder::Progress(const TProgressParam& param) {
    if (!param.IsDetail) {
        EndFolder();
        if (param.Text.empty()) // the run's start report
            return;
        folders_.push_back({param.Text, {}, {}});
        folderOpen_ = true;
        return;
    }
    EndStep();
    // Detail reports before any folder opens, or after one has ended, are recorded as service
    // scripts.
    stepList_ = folderOpen_ ? &folders_.back().Steps : &serviceScripts_;
    stepList_->push_back({param.Text, std::chrono::system_clock::now(), 0, {}});
    stepStart_ = std::chrono::steady_clock::now();
}

std::vector<std::pair<std::string, TStepError>> TcRunRecorder::Failures() const {
    std::vector<std::pair<std::string, TStepError>> failures;
    const auto add = [&](const std::string& name, const std::vector<TStepError>& errors) {
        if (!errors.empty())
            failures.emplace_back(name, errors.front());
    };
    for (const TFolderRecord& folder : folders_) {
        add(folder.Name, folder.Errors);
        for (const TStepRecord& step : folder.Steps)
            add(step.Name, step.Errors);
    }
    for (const TStepRecord& step : serviceScripts_)
        add(step.Name, step.Errors);
    return failures;
}

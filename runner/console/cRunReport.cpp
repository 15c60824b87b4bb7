/*
 * Builds the JSON run report: the run's facts, then folders and service scripts that merge the
 * plan with what the recorder saw, then the backup and restore records, the exit code and the
 * reason. Planned items keep the plan's order, and each is matched by name to at most one record.
 * Records the plan did not list follow in the order they ran. Unknown texts and numbers become
 * null, and CR LF becomes LF.
 */
#include "runner/console/cRunReport.h"

#include "platform/fs/FileSystem.h"
#include "platform/text/Strings.h"
#include "platform/text/Time.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <map>

using json = nlohmann::ordered_json; // fields in the order written

namespace {

// Unknown texts are null, not empty strings.
json TextOrNull(const std::string& text) {
    return text.empty() ? json(nullptr) : json(text);
}

// Reasons come from logs and dialogs written with CR LF; the report has LF only, and no line
// break at the end.
std::string ReasonText(const std::string& text) {
    // A reason of "Error\r\n" becomes "Error". One that is only line ends becomes empty, which
    // TextOrNull then turns into null.
    return pr::text::TrimRight(pr::text::ReplaceAll(text, "\r\n", "\n"));
}

json ErrorsJson(const std::vector<TStepError>& errors) {
    json list = json::array();
    for (const TStepError& error : errors)
        list.push_back({{"sqlState", TextOrNull(error.SqlState)}, {"message", error.Message}});
    return list;
}

// A step as planned (kind) and as recorded (null when it did not run).
json StepJson(const std::string& name, const std::string& kind, const TStepRecord* record) {
    json step = {{"name", name}};
    if (!kind.empty())
        step["kind"] = kind;
    // A planned step with no record keeps the same fields, set to null, so every step has one
    // shape.
    if (!record) {
        step.update({{"status", "not run"},
                     {"started", nullptr},
                     {"milliseconds", nullptr},
                     {"errors", json::array()}});
        return step;
    }
    // Any recorded error marks the step failed, whatever else it did.
    step.update({{"status", record->Errors.empty() ? "done" : "failed"},
                 {"started", pr::text::IsoLocalTime(record->Started)},
                 {"milliseconds", record->Milliseconds},
                 {"errors", ErrorsJson(record->Errors)}});
    return step;
}

// The recorded folders or steps by name; each is given out once.
template <class TRecord> class TRecorded {
  public:
    // records_ is a reference, so the list handed in must outlive this object.
    explicit TRecorded(const std::vector<TRecord>& records) : records_(records) {
        for (const TRecord& record : records)
            byName_.emplace(record.Name, &record);
    }
    const TRecord* Take(const std::string& name) {
        const auto found = byName_.find(name);
        if (found == byName_.end())
            return nullptr;
        const TRecord* record = found->second;
        // Erasing on the first match is what lets a record be given out only once; a second
        // planned item of the same name gets null.
        byName_.erase(found);
        return record;
    }
    // Those not given out, in the order they ran.
    std::vector<const TRecord*> Rest() const {
        std::vector<const TRecord*> rest;
        for (const TRecord& record : records_)
            if (byName_.contains(record.Name))
                rest.push_back(&record);
        return rest;
    }

  private:
    const std::vector<TRecord>& records_;
    std::map<std::string, const TRecord*> byName_;
};

json FolderJson(const std::string& name, const std::string& version,
                const std::vector<TPlannedStep>& planned, const TFolderRecord* record) {
    // Static so that, when there is no folder record, recorded still refers to a list that
    // outlives it.
    static const std::vector<TStepRecord> kNone;
    TRecorded<TStepRecord> recorded(record ? record->Steps : kNone);
    json steps = json::array();
    for (const TPlannedStep& step : planned)
        steps.push_back(StepJson(step.Name, step.Kind, recorded.Take(step.Name)));
    // Plan steps A and B with recorded steps B and C give A "not run", then B with its record,
    // then C with no kind.
    for (const TStepRecord* step : recorded.Rest())
        steps.push_back(StepJson(step->Name, {}, step));
    return {{"name", name},
            {"version", TextOrNull(version)},
            {"errors", ErrorsJson(record ? record->Errors : std::vector<TStepError>{})},
            {"steps", std::move(steps)}};
}

json FoldersJson(const TRunReport& report) {
    TRecorded<TFolderRecord> recorded(report.Folders);
    json folders = json::array();
    if (report.Plan)
        for (const TPlannedFolder& folder : report.Plan->Folders)
            folders.push_back(
                FolderJson(folder.Name, folder.Version, folder.Steps, recorded.Take(folder.Name)));
    // A folder that ran without being in the plan follows the planned ones, with a null version.
    for (const TFolderRecord* folder : recorded.Rest())
        folders.push_back(FolderJson(folder->Name, {}, {}, folder));
    return folders;
}

json ServiceScriptsJson(const TRunReport& report) {
    TRecorded<TStepRecord> recorded(report.ServiceScripts);
    json scripts = json::array();
    if (report.Plan)
        for (const std::string& name : report.Plan->ServiceScripts)
            scripts.push_back(StepJson(name, {}, recorded.Take(name)));
    for (const TStepRecord* script : recorded.Rest())
        scripts.push_back(StepJson(script->Name, {}, script));
    return scripts;
}

// Seconds to the millisecond; null when unknown.
json SecondsJson(const std::optional<double>& seconds) {
    // 1.23456 seconds is written as 1.235.
    return seconds ? json(std::round(*seconds * 1000) / 1000) : json(nullptr);
}

template <class T> json NumberOrNull(const std::optional<T>& value) {
    return value ? json(*value) : json(nullptr);
}

json BackupJson(const TBackupRecord& backup) {
    static const std::map<TNetOutcome, const char*> kOutcomes = {
        {TNetOutcome::NotRequested, "not requested"},
        {TNetOutcome::NotRun, "not taken"},
        {TNetOutcome::Done, "taken"},
        {TNetOutcome::Failed, "failed"}};
    // at throws for an outcome missing from the map rather than writing some label.
    return {{"outcome", kOutcomes.at(backup.Outcome)},
            {"archive", TextOrNull(backup.Archive)},
            {"bytes", NumberOrNull(backup.Bytes)},
            {"estimateMB", NumberOrNull(backup.EstimateMB)},
            {"freeMB", NumberOrNull(backup.FreeMB)},
            {"seconds", SecondsJson(backup.Seconds)},
            {"reason", TextOrNull(ReasonText(backup.Reason))}};
}

json RestoreJson(const TNetRecord& restore) {
    // The same outcomes read differently here: NotRun means no restore was needed, while for the
    // backup it means none was taken.
    static const std::map<TNetOutcome, const char*> kOutcomes = {
        {TNetOutcome::NotRequested, "not requested"},
        {TNetOutcome::NotRun, "not needed"},
        {TNetOutcome::Done, "done"},
        {TNetOutcome::Failed, "failed"}};
    return {{"outcome", kOutcomes.at(restore.Outcome)},
            {"seconds", SecondsJson(restore.Seconds)},
            {"reason", TextOrNull(ReasonText(restore.Reason))}};
}

} // namespace

std::string RunReportJson(const TRunReport& report) {
    const TRunFacts& facts = report.Facts;
    // Unlike the other texts, the reason is always a string, empty when there is none. The dump
    // below indents by two spaces and keeps non-ASCII text as UTF-8 instead of escaping it.
    const json document = {
        {"format", TRunReport::kFormat},
        {"mode", report.PlanOnly ? "plan" : "run"},
        {"product", TextOrNull(facts.Product)},
        {"program", TextOrNull(facts.Program)},
        {"installedVersion", TextOrNull(facts.InstalledVersion)},
        {"targetVersion", TextOrNull(facts.TargetVersion)},
        {"reachedVersion", TextOrNull(report.ReachedVersion)},
        {"interruptedVersion", TextOrNull(facts.InterruptedVersion)},
        {"folders", FoldersJson(report)},
        {"serviceScripts", ServiceScriptsJson(report)},
        {"backup", BackupJson(report.Backup)},
        {"restore", RestoreJson(report.Restore)},
        {"exitCode", report.ExitCode},
        {"reason", ReasonText(report.Reason)},
    };
    // Texts that are not UTF-8 (a 1251 file name) are written with replacement characters
    // rather than refused: the report must be written whatever the run met.
    return document.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

void WriteRunReport(const std::string& path, const TRunReport& report) {
    // Nothing here catches, so anything thrown while building or writing the text goes to the
    // caller.
    pr::fs::WriteFile(path, RunReportJson(report));
}

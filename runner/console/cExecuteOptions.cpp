/*
 * Builds TExecuteOptions from the command line. Positional arguments fill the error file and the
 * stop-after script, and positional arguments past the second are ignored. Each named parameter is
 * checked, and the first refusal is kept in Error while reading goes on.
 */
#include "runner/console/cExecuteOptions.h"

#include "platform/text/Format.h"
#include "runner/host/cUpdatePatchHelpers.h"

#include <filesystem>

namespace {

const char* const kUnknownName = "Невідомий параметр \"%s\": команда execute приймає PLAN=1, "
                                 "REPORT=файл.json і BACKUP=файл.bkp.";
const char* const kBadPlan = "Параметр PLAN має значення 1 або 0, а не \"%s\".";
const char* const kNoReportFile = "Параметр REPORT потребує імені файлу звіту.";
const char* const kNoBackupFile = "Параметр BACKUP потребує імені файлу резервної копії.";

} // namespace

TExecuteOptions ReadExecuteOptions(const std::vector<std::string>& args,
                                   const std::vector<std::string>& named) {
    TExecuteOptions options;
    std::vector<std::string> positional;
    for (const std::string& arg : args)
        if (arg.find('=') == std::string::npos)
            positional.push_back(arg);
    if (!positional.empty())
        options.ErrorFile = positional[0];
    if (positional.size() > 1)
        options.StopAfter = positional[1];

    const auto refuse = [&options](const std::string& reason) {
        // Only the first refusal is kept; later ones leave it as it is.
        if (options.Error.empty())
            options.Error = reason;
    };
    for (const std::string& param : named) {
        // The name is what precedes the first "=" and the value is everything after it, so
        // "REPORT=a=b.json" names the file "a=b.json".
        const auto eq = param.find('=');
        const std::string name = param.substr(0, eq);
        const std::string value = param.substr(eq + 1);
        // Names are compared exactly. For BACKUP the extension check is case-sensitive, so "x.BKP"
        // is refused, and an accepted "dir/../b.bkp" read in /work becomes "/work/b.bkp".
        if (name == "PLAN") {
            // Only "1" and "0" are accepted; "0" leaves Plan false.
            if (value == "1")
                options.Plan = true;
            else if (value != "0")
                refuse(pr::text::Format(kBadPlan, {value}));
        } else if (name == "REPORT") {
            options.ReportFile = value;
            if (value.empty())
                refuse(kNoReportFile);
        } else if (name == "BACKUP") {
            // The window's rule for a chosen archive; the restore finds it by its full path.
            if (value.empty())
                refuse(kNoBackupFile);
            else if (std::filesystem::path(value).extension() != ".bkp")
                refuse(TSilentBackupHelper::kWrongExtension);
            else
                options.BackupFile = std::filesystem::absolute(value).lexically_normal().string();
        } else {
            // A misspelt option must not let an unattended run go on without it.
            refuse(pr::text::Format(kUnknownName, {name}));
        }
    }
    return options;
}

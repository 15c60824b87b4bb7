#include "runner/console/cExecuteOptions.h"

#include "platform/text/Format.h"

namespace {

const char* const kUnknownName =
    "Невідомий параметр \"%s\": команда execute приймає PLAN=1 і REPORT=файл.json.";
const char* const kBadPlan = "Параметр PLAN має значення 1 або 0, а не \"%s\".";
const char* const kNoReportFile = "Параметр REPORT потребує імені файлу звіту.";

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
        if (options.Error.empty())
            options.Error = reason;
    };
    for (const std::string& param : named) {
        const auto eq = param.find('=');
        const std::string name = param.substr(0, eq);
        const std::string value = param.substr(eq + 1);
        if (name == "PLAN") {
            if (value == "1")
                options.Plan = true;
            else if (value != "0")
                refuse(pr::text::Format(kBadPlan, {value}));
        } else if (name == "REPORT") {
            options.ReportFile = value;
            if (value.empty())
                refuse(kNoReportFile);
        } else {
            // A misspelt option must not let an unattended run go on without it.
            refuse(pr::text::Format(kUnknownName, {name}));
        }
    }
    return options;
}

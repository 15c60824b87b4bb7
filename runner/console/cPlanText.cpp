/*
 * Lays out the plan as plain lines: the product and both versions, then, when a plan exists, each
 * folder with its steps and the service scripts. The backup line and the verdict with the
 * refusal's lines come last.
 */
#include "runner/console/cPlanText.h"

#include "platform/text/Format.h"
#include "platform/text/Strings.h"

#include <algorithm>

using pr::text::Format;

std::vector<std::string> PlanLines(const TRunFacts& facts, const std::optional<TRunPlan>& plan,
                                   const TBackupRecord* backup, const std::string& refusal) {
    std::vector<std::string> lines{
        Format("План оновлення %s", {facts.Product}),
        Format("Встановлена версія: %s", {facts.InstalledVersion}),
        Format("Цільова версія: %s", {facts.TargetVersion}),
    };
    if (plan) {
        if (plan->Folders.empty())
            lines.emplace_back("Папок версій для виконання немає.");
        for (const TPlannedFolder& folder : plan->Folders) {
            // The folder an earlier run did not finish runs again from its first step.
            const bool again = folder.Version == facts.InterruptedVersion;
            lines.push_back(
                Format(again ? "Папка %s (версія %s, знову з початку):" : "Папка %s (версія %s):",
                       {folder.Name, folder.Version}));
            for (const TPlannedStep& step : folder.Steps) {
                std::string kind = step.Kind;
                // Kinds shorter than six characters are padded so that the names line up: "sql"
                // becomes "sql   " and the line reads "  sql    010_a.sql". Longer kinds are not
                // cut.
                kind.resize(std::max<std::size_t>(kind.size(), 6), ' ');
                lines.push_back("  " + kind + " " + step.Name);
            }
        }
        // The heading is printed even when there are no service scripts.
        lines.emplace_back("Сервісні скрипти:");
        for (const std::string& script : plan->ServiceScripts)
            lines.push_back("  " + script);
    }
    // The sizes are shown only when both the estimate and the free space are known; otherwise only
    // the archive is named.
    if (backup && backup->EstimateMB && backup->FreeMB)
        lines.push_back(Format("Резервна копія: %s, оцінка розміру %s Mb, вільно %s Mb",
                               {backup->Archive, std::to_string(*backup->EstimateMB),
                                std::to_string(*backup->FreeMB)}));
    else if (backup)
        lines.push_back(Format("Резервна копія: %s", {backup->Archive}));
    if (refusal.empty()) {
        lines.emplace_back("Оновлення можна виконати.");
    } else {
        lines.emplace_back("Виконання апдейту неможливе.");
        // A reason of several lines keeps them.
        for (std::string& line : pr::text::SplitLines(pr::text::Trim(refusal)))
            lines.push_back(std::move(line));
    }
    return lines;
}

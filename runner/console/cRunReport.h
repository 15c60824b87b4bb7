#pragma once
// The report of an unattended run for machines (REPORT=FILE.json): the product and its versions,
// what was to run and what ran, step by step, and how the run ended. The format is documented in
// the README; kFormat changes only when a field changes its meaning or goes away.
#include "runner/driver/cRunPlan.h"
#include "runner/host/cRunRecorder.h"
#include "runner/host/cSafetyNetRecord.h"

#include <optional>
#include <string>
#include <vector>

// What the run knows of the product and the database before it starts; empty where it was not
// learnt (the package could not be read, the database not reached).
struct TRunFacts {
    std::string Product;            // the run parameters' ProgName
    std::string Program;            // the settings' PROGRAM_NAME
    std::string InstalledVersion;   // read by the readiness check
    std::string TargetVersion;      // END
    std::string InterruptedVersion; // the folder an earlier run did not finish
};

struct TRunReport {
    static constexpr int kFormat = 1;

    bool PlanOnly = false; // PLAN=1: nothing was to change
    TRunFacts Facts;
    std::string ReachedVersion; // the installed version once the run ended
    std::optional<TRunPlan> Plan;
    std::vector<TFolderRecord> Folders;
    std::vector<TStepRecord> ServiceScripts;
    // What became of the safety net (BACKUP=).
    TBackupRecord Backup;
    TNetRecord Restore;
    int ExitCode = 0;
    std::string Reason; // why the run did not apply the patch; empty when it did
};

// The report as JSON text (UTF-8, indented). Each planned folder and step is listed in the
// order of the plan with what the run recorded of it; a step that did not run is "not run".
std::string RunReportJson(const TRunReport& report);

// Writes the report, replacing the file only once it is complete. Raises pr::Error naming the
// file when it cannot.
void WriteRunReport(const std::string& path, const TRunReport& report);

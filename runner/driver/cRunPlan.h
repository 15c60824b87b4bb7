#pragma once
// What a run would do, in the order it does it: the version folders newer than the installed
// version with their steps, then the built-in service scripts. The driver computes it with the
// very walk a run takes, so a plan never differs from the run that follows it.
#include <string>
#include <vector>

struct TPlannedStep {
    std::string Name; // the archive entry's full name, "Upd1.0.0.4\040_views.sql"
    std::string Kind; // the executor that runs it: SCRIPT, DLL, BFB
};

struct TPlannedFolder {
    std::string Name;    // as the run reports it, "UPD1.0.0.4"
    std::string Version; // recorded once the folder is applied, "1.0.0.4"
    std::vector<TPlannedStep> Steps;
};

struct TRunPlan {
    std::vector<TPlannedFolder> Folders;
    std::vector<std::string> ServiceScripts; // file names, in the order they run
};

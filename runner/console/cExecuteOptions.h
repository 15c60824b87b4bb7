#pragma once
// The command line of "execute": its positional arguments (the error file, the script to stop
// after) and the named parameters of an unattended run. An argument that contains "=" is a
// named parameter only, wherever it stands: it never takes a positional argument's place.
#include <string>
#include <vector>

struct TExecuteOptions {
    std::string ErrorFile;  // where the result archive is copied
    std::string StopAfter;  // the caption after which the run stops; empty for none
    bool Plan = false;      // PLAN=1: show what would run, change nothing
    std::string ReportFile; // REPORT=FILE.json: the run's report for machines
    std::string BackupFile; // BACKUP=FILE.bkp: the backup's archive, as an absolute path
    // Why the named parameters are refused (an unknown name, a value that is not allowed);
    // empty when they are sound. What could be read is filled all the same.
    std::string Error;
};

// args: the command line from argument 2 on; named: the command's named parameters
// ("NAME=value", the name upper-cased, a repeated name with its first value).
TExecuteOptions ReadExecuteOptions(const std::vector<std::string>& args,
                                   const std::vector<std::string>& named);

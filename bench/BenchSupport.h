#pragma once
// What the backup and restore benchmarks share: timing, sizes, and the generated cluster.
#include "tests/backup/BackupSupport.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace bench {

// Wall-clock and processor seconds (user and system, this process and the children it waited
// for) of an action.
struct Timing {
    double seconds = 0;
    double cpu = 0;
};
Timing Measure(const std::function<void()>& action);

double MiB(std::uint64_t bytes);
// Bytes in the regular files below the folder.
std::uint64_t TreeBytes(const std::filesystem::path& folder);
long PeakRssMiB();
// Runs a shell command; raises when it fails.
void Run(const std::string& command);

// Fills the cluster's database: pgbench data of the scale, a table of rows large, partly
// compressible values, and extra indexes; ends with a checkpoint.
void GenerateCluster(backuptest::TBackupCluster& cluster, int scale, int rows);

} // namespace bench

/*
 * Measures time, processor use, sizes and peak memory for the benchmarks, runs shell commands that
 * must succeed, and fills a cluster with generated data. Measure brackets an action with the
 * steady clock and CpuSeconds. CpuSeconds sums the user and system time of this process and of its
 * waited-for children, so work done by spawned commands counts too.
 */
#include "bench/BenchSupport.h"

#include <sys/resource.h>

#include <chrono>
#include <stdexcept>

namespace bench {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double CpuSeconds() {
    double seconds = 0;
    for (const int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage usage{};
        getrusage(who, &usage);
        // For example, 1 s 500000 us of user time and 0 s 250000 us of system time give 1.75 s.
        seconds += static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    }
    return seconds;
}

} // namespace

Timing Measure(const std::function<void()>& action) {
    const auto start = Clock::now();
    const double cpu = CpuSeconds();
    action();
    return {std::chrono::duration<double>(Clock::now() - start).count(), CpuSeconds() - cpu};
}

double MiB(uint64_t bytes) {
    return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

uint64_t TreeBytes(const fs::path& folder) {
    uint64_t bytes = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file() && !entry.is_symlink())
            bytes += entry.file_size();
    return bytes;
}

long PeakRssMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // ru_maxrss is in kilobytes on Linux. The division truncates, so 2047 KB reads as 1 MiB.
    return usage.ru_maxrss / 1024;
}

void Run(const std::string& command) {
    if (const auto [code, out] = backuptest::Shell(command); code != 0)
        throw std::runtime_error("failed (" + std::to_string(code) + "): " + command + "\n" + out);
}

void GenerateCluster(backuptest::TBackupCluster& cluster, int scale, int rows) {
    const auto& info = cluster.Cluster().Info();
    const std::string where = " -h " + info.socketDir + " -p " + std::to_string(info.port) +
                              " -U " + info.adminUser + " " + cluster.Db().Name();
    Run("/usr/lib/postgresql/15/bin/pgbench -q -i -s " + std::to_string(scale) + where +
        " >/dev/null 2>&1");
    // Each doc repeats a 33-character hash-and-space 10 to 39 times, which compresses well, then
    // adds a random hash. Each bin is 144 bytes: 48 random bytes from three decoded hashes, and 96
    // from six copies of the hash of g % 97. The checkpoint writes everything to the data files
    // before they are measured or packed.
    cluster.Db().Admin().Exec(
        "create table public.pr_values (id int primary key, doc text, bin bytea);"
        "insert into public.pr_values select g,"
        "  repeat(md5(g::text) || ' ', 10 + g % 30) || md5(random()::text),"
        "  decode(md5(random()::text) || md5(random()::text) || md5(random()::text)"
        "         || repeat(md5((g % 97)::text), 6), 'hex')"
        "  from generate_series(1, " +
        std::to_string(rows) +
        ") g;"
        "create index on public.pgbench_accounts (abalance);"
        "create index on public.pgbench_accounts (bid, aid);"
        "create index on public.pr_values (md5(doc));"
        "create index on public.pr_values (bin);"
        "checkpoint");
}

} // namespace bench

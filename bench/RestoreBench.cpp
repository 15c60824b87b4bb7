// The restore of the backup benchmark's generated cluster: our unpacking (every entry written,
// given its mode and flushed to disk) against unzip -o of the same archive into a folder of the
// same kind, in the same run. Usage: restore_bench [pgbench scale, default 30] [rows of large
// values, default 300000]. Run as root (or the server's user), as the restore itself must be.
#include "SharedCode6/Class/cDBBackup.h"
#include "bench/BenchSupport.h"
#include "platform/zip/Reader.h"
#include "platform/zip/Unpacker.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using bench::MiB;
using bench::Measure;
using bench::Run;

} // namespace

int main(int argc, char** argv) {
    const int scale = argc > 1 ? std::stoi(argv[1]) : 30;
    const int rows = argc > 2 ? std::stoi(argv[2]) : 300000;
    try {
        backuptest::TBackupCluster cluster("rbench");
        std::printf("Generating the cluster (pgbench scale %d, %d large values)...\n", scale, rows);
        bench::GenerateCluster(cluster, scale, rows);
        const fs::path out = cluster.Dir().path();
        TcDBBackup backup(cluster.Progress, cluster.Params, cluster.Connect);
        const std::string archive = (out / "UpdateBackup.bkp").string();
        if (!backup.IsPrepare(archive, {}) || !backup.IsExecute())
            throw std::runtime_error("the backup failed: " + cluster.Params->Errors.front());
        const uint64_t dataBytes = bench::TreeBytes(cluster.Cluster().DataDir());
        if (getenv("KEEP")) fs::copy_file(archive, "/tmp/restore_probe.bkp", fs::copy_options::overwrite_existing);

        const fs::path byUnzip = out / "unzip", byUs = out / "ours";
        fs::create_directories(byUnzip);
        Run("cat " + archive + " >/dev/null");
        const bench::Timing unzip =
            Measure([&] { Run("unzip -q -o " + archive + " -d " + byUnzip.string()); });
        Run("sync");
        std::vector<pr::zip::UnpackItem> items;
        const auto reader = pr::zip::Reader::OpenFile(archive);
        for (const auto& entry : reader.Entries()) {
            std::string name = entry.name;
            std::replace(name.begin(), name.end(), '\\', '/');
            items.push_back({entry.index, byUs / name, {}});
        }
        const bench::Timing ours = Measure([&] { pr::zip::Unpack(archive, items); });

        std::printf("\nData directory: %.0f MiB in files, archive %.1f MiB; the machine has %u "
                    "processors, shared with whatever else runs\n\n",
                    MiB(dataBytes), MiB(fs::file_size(archive)),
                    std::thread::hardware_concurrency());
        std::printf("%-26s %9s %9s %9s\n", "unpacking", "seconds", "MiB/s", "cpu-s");
        for (const auto& [what, time] : {std::pair{"unzip -o", unzip}, {"ours, flushed", ours}})
            std::printf("%-26s %9.2f %9.1f %9.2f\n", what, time.seconds,
                        MiB(dataBytes) / time.seconds, time.cpu);
        std::printf("\nunpacking: %.2fx as fast as unzip -o (goal 2)\n",
                    unzip.seconds / ours.seconds);
        std::printf("peak RSS of this process: %ld MiB\n", bench::PeakRssMiB());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "restore_bench: %s\n", e.what());
        return 1;
    }
}

// The cold backup of a generated cluster of at least 500 MiB (pgbench data, a table of large,
// partly compressible values, extra indexes): our packing against zip -r and zip -1 -r of the
// same data directory, our archive test against unzip -t of the same archive, the peak memory of
// our process, and the whole cold backup from the server's stop to its start (the application's
// downtime). Usage: backup_bench [pgbench scale, default 30] [rows of large values, default
// 300000]. Run as root (or the server's user), as the backup itself must be.
#include "SharedCode6/Class/cDBBackup.h"
#include "bench/BenchSupport.h"
#include "platform/zip/ArchiveCheck.h"
#include "platform/zip/PackWriter.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <utility>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using bench::Measure;
using bench::MiB;
using bench::PeakRssMiB;
using bench::Run;
using bench::Timing;

// One peer's packing: its label, its wall-clock and processor time, and the size of the archive it
// wrote, which is filled in after the measurement.
struct Row {
    const char* what;
    Timing time;
    uint64_t archiveBytes;
};

} // namespace

int main(int argc, char** argv) {
    // The pgbench scale and the number of large-value rows come from the arguments, or else from
    // the defaults 30 and 300000.
    const int scale = argc > 1 ? std::stoi(argv[1]) : 30;
    const int rows = argc > 2 ? std::stoi(argv[2]) : 300000;
    try {
        backuptest::TBackupCluster cluster("bench");
        std::printf("Generating the cluster (pgbench scale %d, %d large values)...\n", scale, rows);
        bench::GenerateCluster(cluster, scale, rows);
        const fs::path data = cluster.Cluster().DataDir();
        const fs::path out = cluster.Dir().path();

        // The full cold backup first, with the server running as it would be: stop to start.
        TcDBBackup backup(cluster.Progress, cluster.Params, cluster.Connect);
        const std::string archive = (out / "UpdateBackup.bkp").string();
        // The backup is prepared with an empty second argument. On failure, the message shown is
        // the first of the collected errors.
        if (!backup.IsPrepare(archive, {}))
            throw std::runtime_error("backup preparation failed: " +
                                     cluster.Params->Errors.front());
        // The moments the backup reaches its steps: stop, pack, test, start, done.
        std::vector<std::pair<std::string, Clock::time_point>> steps;
        // The progress captions mark the steps. Only the four of interest are recorded, in the
        // order they arrive, so steps[0] is the stop, [1] the packing, [2] the test and [3] the
        // restart.
        cluster.Progress->OnCaption = [&](const std::string& caption) {
            if (caption == "Зупинка сервера" || caption == "Архівація" ||
                caption == "Перевірка валідності" || caption == "Відновлення роботи сервера")
                steps.emplace_back(caption, Clock::now());
        };
        if (!backup.IsExecute())
            throw std::runtime_error("backup failed: " + cluster.Params->Errors.front());
        steps.emplace_back("done", Clock::now());
        // Four captions plus the final mark make five entries. Any other count means a step was
        // skipped or repeated, and the spans below would then pair the wrong moments.
        if (steps.size() != 5)
            throw std::runtime_error("the backup did not pass every step");
        // The length of step `from`, up to the start of the next one: span(0) is the stop, and
        // span(3) runs from the restart to done.
        const auto span = [&](std::size_t from) {
            return std::chrono::duration<double>(steps[from + 1].second - steps[from].second)
                .count();
        };
        // Runs from the stop caption to the end of the backup, the whole time the server was not
        // serving.
        const double downtime =
            std::chrono::duration<double>(steps[4].second - steps[0].second).count();
        const uint64_t backupBytes = fs::file_size(archive);

        // The peers, on the same data directory with the server stopped and the cache warm.
        if (cluster.Cluster().PgCtl({"-w", "-m", "fast", "stop"}) != 0)
            throw std::runtime_error("the server did not stop");
        const uint64_t dataBytes = bench::TreeBytes(data);
        // Reads every file once and discards the stream, so each peer finds the data in the page
        // cache and the first one does not pay for the disk.
        Run("tar cf - " + data.string() + " 2>/dev/null >/dev/null");
        const std::string zip6 = (out / "zip6.zip").string(), zip1 = (out / "zip1.zip").string(),
                          ours = (out / "ours.zip").string();
        // The order matters: the summary below reads packs[0] as zip -r, packs[1] as zip -1 -r and
        // packs[2] as ours.
        std::vector<Row> packs;
        packs.push_back(
            {"zip -r",
             Measure([&] { Run("cd " + data.string() + " && zip -q -r " + zip6 + " ."); }), 0});
        packs.back().archiveBytes = fs::file_size(zip6);
        packs.push_back(
            {"zip -1 -r",
             Measure([&] { Run("cd " + data.string() + " && zip -q -1 -r " + zip1 + " ."); }), 0});
        packs.back().archiveBytes = fs::file_size(zip1);
        // Peak RSS never falls, so its difference to rssAfter is what packing and testing added to
        // the peak.
        const long rssBefore = PeakRssMiB();
        packs.push_back({"ours", Measure([&] {
                             pr::zip::PackWriter writer(ours);
                             for (const auto& entry : fs::recursive_directory_iterator(data)) {
                                 std::string name = fs::relative(entry.path(), data).string();
                                 // Directories get a trailing slash in their entry name. A symlink
                                 // to a directory is added under its plain name.
                                 if (entry.is_directory() && !entry.is_symlink())
                                     name += "/";
                                 writer.AddPath(name, entry.path());
                             }
                             // Closing the writer is inside the measured action, so its time
                             // counts toward our packing.
                             writer.Close();
                         }),
                         0});
        packs.back().archiveBytes = fs::file_size(ours);

        // unzip -t runs as a child process, so its processor time counts through the children
        // totals in Measure.
        const Timing unzipTest = Measure([&] { Run("unzip -tq " + ours + " >/dev/null"); });
        std::size_t failures = 0;
        const Timing ourTest = Measure([&] {
            // Our test passes only if the archive is reported undamaged and the failure callback
            // was never called.
            if (pr::zip::CheckArchive(ours, {},
                                      [&](const pr::zip::CheckFailure&) { ++failures; }) !=
                    pr::zip::ArchiveDamage::None ||
                failures != 0)
                throw std::runtime_error("our own archive failed its test");
        });
        const long rssAfter = PeakRssMiB();

        std::printf("\nData directory: %.0f MiB in files; the machine has %u processors, "
                    "shared with whatever else runs\n\n",
                    MiB(dataBytes), std::thread::hardware_concurrency());
        std::printf("%-12s %9s %9s %9s %12s\n", "packing", "seconds", "MiB/s", "cpu-s",
                    "archive MiB");
        for (const Row& row : packs)
            std::printf("%-12s %9.2f %9.1f %9.2f %12.1f\n", row.what, row.time.seconds,
                        MiB(dataBytes) / row.time.seconds, row.time.cpu, MiB(row.archiveBytes));
        std::printf("\n%-12s %9s %9s %9s\n", "testing", "seconds", "MiB/s", "cpu-s");
        for (const auto& [what, time] : {std::pair{"unzip -t", unzipTest}, {"ours", ourTest}})
            std::printf("%-12s %9.2f %9.1f %9.2f\n", what, time.seconds,
                        MiB(dataBytes) / time.seconds, time.cpu);
        const Row &byZip = packs[0], &byZip1 = packs[1], &own = packs[2];
        // Each ratio above 1 favours ours. For example, zip -1 -r at 30 s and ours at 20 s print
        // 1.50x.
        std::printf("\npacking: %.2fx as fast as zip -1 -r (goal 1.5), %.2fx as fast as zip -r; "
                    "%.2fx less processor time than zip -1 -r\n",
                    byZip1.time.seconds / own.time.seconds, byZip.time.seconds / own.time.seconds,
                    byZip1.time.cpu / own.time.cpu);
        // A value below 1 means our archive is smaller. 1.02 means 2% larger than zip -r's.
        std::printf("archive size: %.3f of zip -r's (goal at most 1.02), %.3f of zip -1 -r's\n",
                    static_cast<double>(own.archiveBytes) / static_cast<double>(byZip.archiveBytes),
                    static_cast<double>(own.archiveBytes) /
                        static_cast<double>(byZip1.archiveBytes));
        std::printf("archive test: %.2fx as fast as unzip -t (goal 2)\n",
                    unzipTest.seconds / ourTest.seconds);
        std::printf("peak RSS of this process: %ld MiB before packing, %ld MiB after packing and "
                    "testing\n",
                    rssBefore, rssAfter);
        // The four spans add up to the downtime, since they split the same interval from the stop
        // to done.
        std::printf("cold backup: downtime (stop to start) %.2f s for %.0f MiB, archive %.1f MiB: "
                    "stop %.2f s, pack %.2f s, test %.2f s, start %.2f s\n",
                    downtime, MiB(dataBytes), MiB(backupBytes), span(0), span(1), span(2), span(3));
        return 0;
    } catch (const std::exception& e) {
        // Any failure, from generation to the summary, ends with a message and exit code 1.
        std::fprintf(stderr, "backup_bench: %s\n", e.what());
        return 1;
    }
}

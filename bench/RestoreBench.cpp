// The restore of the backup benchmark's generated cluster: our unpacking (every entry written,
// given its mode and flushed to disk) against unzip -o of the same archive into a folder of the
// same volume, in the same run, taking turns, the best of four rounds each; then the whole restore
// of the cluster from the server's stop to the server answering again. Usage: restore_bench
// [pgbench scale, default 30] [rows of large values, default 300000]. Run as root (or the server's
// user), as the restore itself must be.
#include "SharedCode6/Class/cDBBackup.h"
#include "SharedCode6/Class/cDBRestore.h"
#include "bench/BenchSupport.h"
#include "platform/zip/Reader.h"
#include "platform/zip/Unpacker.h"

#include <algorithm>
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
using bench::Run;
using bench::Timing;

constexpr int kRounds = 4;

// The best and the worst of a peer's rounds.
struct Rounds {
    Timing best{1e9, 0};
    Timing worst{0, 0};
    void Add(const Timing& t) {
        if (t.seconds < best.seconds)
            best = t;
        if (t.seconds > worst.seconds)
            worst = t;
    }
};

} // namespace

int main(int argc, char** argv) {
    const int scale = argc > 1 ? std::stoi(argv[1]) : 30;
    const int rows = argc > 2 ? std::stoi(argv[2]) : 300000;
    try {
        backuptest::TBackupCluster cluster("rbench");
        std::printf("Generating the cluster (pgbench scale %d, %d large values)...\n", scale, rows);
        bench::GenerateCluster(cluster, scale, rows);
        const fs::path out = cluster.Dir().path();
        const std::string archive = (out / "UpdateBackup.bkp").string();
        {
            TcDBBackup backup(cluster.Progress, cluster.Params, cluster.Connect);
            if (!backup.IsPrepare(archive, {}) || !backup.IsExecute())
                throw std::runtime_error("the backup failed: " + cluster.Params->Errors.front());
        }
        const uint64_t dataBytes = bench::TreeBytes(cluster.Cluster().DataDir());

        // The peers, each into a folder of its own on the same volume, the archive in the cache,
        // the server stopped (its background work would weigh on whichever runs beside it).
        if (cluster.Cluster().PgCtl({"-w", "-m", "fast", "stop"}) != 0)
            throw std::runtime_error("the server did not stop");
        const fs::path byUnzip = out / "unzip", byUs = out / "ours";
        std::vector<pr::zip::UnpackItem> items;
        const auto reader = pr::zip::Reader::OpenFile(archive);
        for (const auto& entry : reader.Entries()) {
            std::string name = entry.name;
            std::replace(name.begin(), name.end(), '\\', '/');
            items.push_back({entry.index, byUs / name, {}});
        }
        Run("cat " + archive + " >/dev/null");
        // Whichever writes first after a large removal pays for it on some machines (a virtual
        // one gets the freed memory back from its host): the peers take turns.
        Rounds unzip, ours;
        const std::function<void()> byZip = [&] {
            fs::create_directories(byUnzip);
            unzip.Add(Measure([&] { Run("unzip -q -o " + archive + " -d " + byUnzip.string()); }));
        };
        const std::function<void()> byOurs = [&] {
            ours.Add(Measure([&] { pr::zip::Unpack(archive, items); }));
        };
        for (int round = 0; round < kRounds; ++round) {
            for (const fs::path& folder : {byUnzip, byUs})
                fs::remove_all(folder);
            Run("sync");
            (round % 2 == 0 ? byZip : byOurs)();
            Run("sync");
            (round % 2 == 0 ? byOurs : byZip)();
        }
        for (const fs::path& folder : {byUnzip, byUs})
            fs::remove_all(folder);
        Run("sync");
        if (cluster.Cluster().PgCtl({"-w", "-t", "60", "start"}) != 0)
            throw std::runtime_error("the server did not start");
        cluster.Connect->Connect();

        // The whole restore, the application's session open as after a failed run.
        std::vector<std::pair<std::string, Clock::time_point>> steps;
        cluster.Progress->OnCaption = [&](const std::string& caption) {
            if (caption == "Перевірка валідності" || caption == "Зупинка сервера" ||
                caption == "Розархівування" || caption == "Відновлення роботи сервера")
                steps.emplace_back(caption, Clock::now());
        };
        TcDBRestore restore(cluster.Progress, cluster.Params, cluster.Connect);
        cluster.Params->Errors.clear();
        const auto prepareStart = Clock::now();
        if (!restore.IsPrepare(archive))
            throw std::runtime_error("restore preparation failed: " +
                                     cluster.Params->Errors.front());
        const auto prepared = Clock::now();
        if (!restore.IsExecute())
            throw std::runtime_error("the restore failed: " + cluster.Params->Errors.front());
        steps.emplace_back("done", Clock::now());
        if (steps.size() != 5)
            throw std::runtime_error("the restore did not pass every step");
        const auto span = [&](std::size_t from, std::size_t to) {
            return std::chrono::duration<double>(steps[to].second - steps[from].second).count();
        };

        std::printf("\nData directory: %.0f MiB in files, archive %.1f MiB; the machine has %u "
                    "processors, shared with whatever else runs\n\n",
                    MiB(dataBytes), MiB(fs::file_size(archive)),
                    std::thread::hardware_concurrency());
        std::printf("%-26s %9s %9s %9s %12s   (%d rounds)\n", "unpacking", "best s", "MiB/s",
                    "cpu-s", "worst s", kRounds);
        for (const auto& [what, rounds] :
             {std::pair{"unzip -o", unzip}, {"ours, modes set, flushed", ours}})
            std::printf("%-26s %9.2f %9.1f %9.2f %12.2f\n", what, rounds.best.seconds,
                        MiB(dataBytes) / rounds.best.seconds, rounds.best.cpu,
                        rounds.worst.seconds);
        std::printf("\nunpacking: %.2fx as fast as unzip -o (goal 2); worst against worst %.2fx\n",
                    unzip.best.seconds / ours.best.seconds,
                    unzip.worst.seconds / ours.worst.seconds);
        std::printf("peak RSS of this process: %ld MiB\n", bench::PeakRssMiB());
        std::printf("whole restore: %.2f s from the server's stop to the server answering (stop "
                    "%.2f s, unpack and flush %.2f s, start and logon %.2f s); before it the "
                    "preparation took %.2f s and the archive test %.2f s\n",
                    span(1, 4), span(1, 2), span(2, 3), span(3, 4),
                    std::chrono::duration<double>(prepared - prepareStart).count(), span(0, 1));
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "restore_bench: %s\n", e.what());
        return 1;
    }
}

// From a package of 10,000 steps to the readiness answer, against listing the same archive
// with libzip alone.
#include "runner/package/cRunnerPath.h"

#include "tests/package/PackageFixture.h"
#include "tests/support/PatchFixtures.h"
#include "tests/support/PgDatabase.h"

#include <zip.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>

namespace {

// Ten folders of 1000 steps each make the 10,000 steps. kRounds is odd, so the median is a single
// round.
constexpr int kFolders = 10;
constexpr int kStepsPerFolder = 1000;
constexpr int kSteps = kFolders * kStepsPerFolder;
constexpr int kRounds = 7;

using Clock = std::chrono::steady_clock;

// The median of the rounds, in seconds.
template <typename Action> double Median(Action action) {
    std::vector<double> seconds;
    for (int round = 0; round < kRounds; ++round) {
        const auto start = Clock::now();
        action();
        seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    std::sort(seconds.begin(), seconds.end());
    // With 7 sorted rounds, index 3 is the middle one.
    return seconds[kRounds / 2];
}

// Every entry's name and size, as a plain libzip client would list the archive.
std::uint64_t ListWithLibzip(const std::string& path) {
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
    if (!archive)
        throw std::runtime_error("zip_open failed");
    std::uint64_t total = 0;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat) == 0)
            total += stat.size + (stat.name ? 1 : 0);
    }
    // zip_discard closes the read-only archive without writing anything back.
    zip_discard(archive);
    return total;
}

} // namespace

int main() {
    testsupport::PgDatabase db;
    db.Admin().Exec("insert into dict_setting values ('QLAV_VERSION', '1.0.0.0')");
    testsupport::TempDir dir;
    packagetest::Settings settings;
    settings.user = db.User();
    settings.end = "2.0.0.0";
    packagetest::Files files{{"Init.ini", settings.Xml()}};
    for (int folder = 1; folder <= kFolders; ++folder)
        for (int step = 0; step < kStepsPerFolder; ++step) {
            char name[64];
            std::snprintf(name, sizeof name, "Upd1.0.%d.%d/%s/%03d_step_%04d.sql", folder / 10,
                          folder % 10, step % 2 ? "TABLES" : "VIEWS", step % 1000, step);
            files.emplace_back(name, "select " + std::to_string(step) + ";\n");
        }
    const std::string package = packagetest::BuildPackageFile(dir, files).string();

    packagetest::TestHost host(db.User(), db.Password());
    auto progress = std::make_shared<testsupport::RecordingSink>();
    bool ready = true;
    // Each round builds a new runner with an empty reader, so nothing opened in one round is
    // reused. ready is ANDed, so one failing round fails the whole run.
    const double readiness = Median([&] {
        std::optional<pr::zip::Reader> reader;
        TcRunnerPath runner(&reader, progress, host.connection, packagetest::kSecret, package);
        ready = runner.CheckConditions() && ready;
    });
    std::uint64_t listed = 0;
    // listed accumulates over all rounds and is only tested for zero.
    const double listing = Median([&] { listed += ListWithLibzip(package); });
    if (!ready || listed == 0) {
        std::fprintf(stderr, "the package was not ready\n");
        return 1;
    }
    std::printf("readiness of a package of %d steps: %.3f ms, %.3f us per step\n", kSteps,
                readiness * 1e3, readiness * 1e6 / kSteps);
    std::printf("listing the same archive with libzip: %.3f ms, %.3f us per step\n",
                listing * 1e3, listing * 1e6 / kSteps);
    // A value above 1 means the readiness answer takes longer than the bare listing.
    std::printf("ratio readiness / libzip listing: %.2f\n", readiness / listing);
    return 0;
}

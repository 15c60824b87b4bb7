// Report packages: reports per second and time per applied row of the report loader against
// psql calling the same procedures for the same rows from one generated script in one
// transaction; and the loader's peak memory for 50 and 200 reports, each load in a process of
// its own.
#include "SharedCode6/Lib/libDOA.h"
#include "SharedCode6/Lib/libReportLoading.h"
#include "platform/process/Process.h"
#include "tests/support/PgCluster.h"
#include "tests/support/PgDatabase.h"
#include "tests/support/ReportPackages.h"
#include "tests/support/TempDir.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// LoaderRun sets this environment variable for the child loader, which reads the database password
// from it instead of from its arguments.
const char* const kPasswordVariable = "PR_BENCH_PASSWORD";

// Peak resident memory of this process so far, in KB.
long PeakRssKb() {
    // Reads the VmHWM line, such as "VmHWM:    51234 kB". strtol skips the spaces and stops at the
    // unit, giving 51234. Without that line the answer is 0.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("VmHWM:"))
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return 0;
}

// The rows the package's reports have in the report tables.
long ReportRows(testsupport::PgDatabase& db) {
    // Sums the rows of the nine report tables; the loader and psql runs are compared on this
    // count.
    return std::stol(*db.Admin().Scalar(
        "select (select count(*) from rm_dfm) + (select count(*) from rm_report) + "
        "(select count(*) from rm_pipeline) + (select count(*) from rm_variables) + "
        "(select count(*) from rm_query_variables) + (select count(*) from rm_dfm_access) + "
        "(select count(*) from rmfolder_rmdfm) + (select count(*) from rm_menu) + "
        "(select count(*) from rm_folder)"));
}

// One loader run, as its child process reports it; the four fields travel as one printed line.
struct LoadRun {
    double seconds = 0; // from the logon to the commit
    long packageKb = 0;
    long peakBeforeKb = 0; // with the package in memory
    long peakAfterKb = 0;
};

// In this process: the loader over a package of `count` reports, on the database the
// environment names.
int LoadInThisProcess(int count, const char* user) {
    // The package is built before the peak is first read, so peakBeforeKb already includes it, and
    // the timing starts only afterwards.
    std::string package = testsupport::ReportPackage(testsupport::GeneratedReports(count));
    LoadRun run;
    run.packageKb = static_cast<long>(package.size() / 1024);
    run.peakBeforeKb = PeakRssKb();
    const auto start = Clock::now();
    TOracleSessionEx session;
    session.SetLogon(user, std::getenv(kPasswordVariable));
    session.Connect();
    TReportLoading loading(std::move(package), session);
    std::vector<std::string> log;
    loading.LoadReports(log);
    session.Commit();
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    run.peakAfterKb = PeakRssKb();
    // A load counts as failed if any failure was recorded or the log stayed empty. The exit code 1
    // then makes LoaderRun stop the benchmark.
    if (!loading.Failures().empty() || log.empty()) {
        std::fprintf(stderr, "the load failed: %s\n",
                     loading.Failures().empty() ? "" : loading.Failures()[0].Message.c_str());
        return 1;
    }
    // LoaderRun parses exactly these four numbers in this order, so any other output on stdout
    // would break its sscanf.
    std::printf("%.6f %ld %ld %ld\n", run.seconds, run.packageKb, run.peakBeforeKb,
                run.peakAfterKb);
    return 0;
}

LoadRun LoaderRun(const char* self, testsupport::PgDatabase& db, int count) {
    pr::process::Options options;
    // Runs this same executable in its --load mode, so each load gets a fresh process with its own
    // peak memory.
    options.argv = {self, "--load", std::to_string(count), db.User()};
    options.env = {{kPasswordVariable, db.Password()}};
    const pr::process::Result result = pr::process::Run(options);
    LoadRun run;
    if (result.exitCode != 0 ||
        std::sscanf(result.out.c_str(), "%lf %ld %ld %ld", &run.seconds, &run.packageKb,
                    &run.peakBeforeKb, &run.peakAfterKb) != 4) {
        std::fprintf(stderr, "loader run failed: %s%s\n", result.out.c_str(), result.err.c_str());
        // A failed load or an unreadable line ends the whole benchmark with exit code 1.
        std::exit(1);
    }
    return run;
}

double PsqlRun(testsupport::PgDatabase& db, const std::string& file) {
    pr::process::Options options;
    // -X skips the startup file, -1 wraps the script in one transaction, and ON_ERROR_STOP makes
    // the first error fail the run. The measured time includes psql's own start.
    options.argv = {"psql", "-X",        "-q", "-1",      "-v", "ON_ERROR_STOP=1",
                    "-o",   "/dev/null", "-U", db.User(), "-f", file};
    options.env = {{"PGPASSWORD", db.Password()}};
    const auto start = Clock::now();
    const pr::process::Result result = pr::process::Run(options);
    if (result.exitCode != 0) {
        std::fprintf(stderr, "psql failed: %s\n", result.err.c_str());
        std::exit(1);
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv) {
    // The child mode started by LoaderRun, whose arguments are the report count and the user.
    if (argc == 4 && std::string(argv[1]) == "--load")
        return LoadInThisProcess(std::atoi(argv[2]), argv[3]);

    testsupport::EnsurePgCluster();
    testsupport::TempDir dir;
    const int reports = 200, rounds = 7;
    const std::string script = (dir / "reports.sql").string();
    testsupport::WriteFile(script, testsupport::GeneratedReportsScript(reports));

    // Each round measures both, in turns; the machine's other load varies between rounds, so
    // the ratio is the median of the rounds' ratios.
    double loader = 1e30, psql = 1e30;
    long loaderRows = 0, psqlRows = 0;
    std::vector<double> ratios;
    for (int round = 0; round < rounds; ++round) {
        double loaderTime = 0, psqlTime = 0;
        const auto runLoader = [&] {
            // Each run gets a fresh database, so rows from the other peer or from an earlier round
            // never count.
            testsupport::PgDatabase db;
            loaderTime = LoaderRun(argv[0], db, reports).seconds;
            loaderRows = ReportRows(db);
        };
        const auto runPsql = [&] {
            testsupport::PgDatabase db;
            psqlTime = PsqlRun(db, script);
            psqlRows = ReportRows(db);
        };
        // Even rounds run the loader first, and odd rounds run psql first.
        if (round % 2 == 0) {
            runLoader();
            runPsql();
        } else {
            runPsql();
            runLoader();
        }
        loader = std::min(loader, loaderTime);
        psql = std::min(psql, psqlTime);
        // The loader's time per row over psql's. For example, 2.0 s and 1.6 s for 10000 rows each
        // give 1.25.
        ratios.push_back((loaderTime / loaderRows) / (psqlTime / psqlRows));
    }
    // Differing row counts are reported but do not stop the benchmark.
    if (loaderRows != psqlRows)
        std::fprintf(stderr, "the loader wrote %ld rows, psql %ld\n", loaderRows, psqlRows);
    std::sort(ratios.begin(), ratios.end());
    std::printf("%d reports (5 pipelines, 5 parameters each), %ld rows, %d rounds\n", reports,
                loaderRows, rounds);
    std::printf("%-8s %12s %14s   (best round)\n", "", "reports/s", "us per row");
    std::printf("%-8s %12.0f %14.1f\n", "loader", reports / loader, loader * 1e6 / loaderRows);
    std::printf("%-8s %12.0f %14.1f\n", "psql", reports / psql, psql * 1e6 / psqlRows);
    // With 7 sorted ratios, index 3 is the median. The last figure uses each peer's best time,
    // which may come from different rounds.
    std::printf("loader / psql time per row: median %.2f of rounds %.2f .. %.2f, best rounds "
                "%.2f (goal: at most 1.50)\n",
                ratios[ratios.size() / 2], ratios.front(), ratios.back(),
                (loader / loaderRows) / (psql / psqlRows));

    for (const int count : {50, 200}) {
        // Each count gets a new database and a new process, so the reported growth is what that
        // load alone added beyond its package.
        testsupport::PgDatabase db;
        const LoadRun run = LoaderRun(argv[0], db, count);
        std::printf("%3d reports: package %ld KB, peak memory %ld KB with the package, %ld KB "
                    "after the load (+%ld KB)\n",
                    count, run.packageKb, run.peakBeforeKb, run.peakAfterKb,
                    run.peakAfterKb - run.peakBeforeKb);
    }
    return 0;
}

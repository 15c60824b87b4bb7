// Statements per second of the script runner against psql on the same generated scripts.
// psql runs each script in one transaction with ON_ERROR_ROLLBACK on (every statement
// isolated, as the runner does), and for reference without it (no isolation at all).
#include "platform/db/Session.h"
#include "platform/process/Process.h"
#include "runner/steps/cTEZExecutor.h"
#include "tests/support/PgCluster.h"
#include "tests/support/PgDatabase.h"
#include "tests/support/TempDir.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

struct Scenario {
    const char* name;
    int statements;
    int failing;
    std::string setup; // run before every measurement
    std::string text;
};

constexpr const char* kInsertsSetup =
    "drop table if exists b1; create table b1(id int primary key, name text);";

std::string InsertsText(int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "insert into b1 values (" + std::to_string(i) + ", 'name " + std::to_string(i) +
                "');\n";
    return text;
}

Scenario Inserts() {
    return {"10000 inserts", 10000, 0, kInsertsSetup, InsertsText(10000)};
}

// A patch-like mix: per ten statements four inserts, two updates, a query, a delete, an
// anonymous block, and a table created or dropped.
Scenario Mixed() {
    Scenario s{"2000 mixed statements",
               2000,
               0,
               "drop table if exists b2; create table b2(id int primary key, qty int, note text);",
               {}};
    for (int i = 0; i < s.statements; ++i) {
        const std::string n = std::to_string(i);
        switch (i % 10) {
        case 0:
        case 1:
        case 2:
        case 3:
            s.text += "insert into b2 values (" + n + ", " + n + " % 17, 'note " + n + "');\n";
            break;
        case 4:
        case 5:
            s.text += "update b2 set qty = qty + 1 where id = " + std::to_string(i - 4) + ";\n";
            break;
        case 6:
            s.text += "select id, qty, note from b2 where id between " + std::to_string(i - 6) +
                      " and " + n + ";\n";
            break;
        case 7:
            s.text += "delete from b2 where id = " + std::to_string(i - 7) + ";\n";
            break;
        case 8:
            s.text +=
                "do $$ begin update b2 set note = note || '+' where id = " + std::to_string(i - 6) +
                "; end $$;\n";
            break;
        default:
            s.text += i % 20 == 9 ? "create table b2_" + n + "(v int);\n"
                                  : "drop table b2_" + std::to_string(i - 10) + ";\n";
            break;
        }
    }
    return s;
}

Scenario Failing() {
    Scenario s{"200 statements, 20 failing",
               200,
               20,
               "drop table if exists b3; create table b3(id int primary key);",
               {}};
    for (int i = 0; i < s.statements; ++i)
        s.text += "insert into b3 values (" + std::to_string(i % 10 == 9 ? 0 : i) + ");\n";
    return s;
}

// Tables belong to the application role, as the runner and psql log on as that role.
void Setup(testsupport::PgDatabase& db, const std::string& sql) {
    db.Admin().Exec("set role " + db.User() + "; " + sql + " reset role;");
}

double Best(int rounds, const std::function<double()>& once) {
    double best = 1e30;
    for (int i = 0; i < rounds; ++i)
        best = std::min(best, once());
    return best;
}

struct StepRun {
    double seconds;          // from the logon to the commit
    std::size_t failures;    // items of the error log
    std::size_t outputBytes; // the step's output
};

// The text as one script step of the runner, on a session of its own.
StepRun RunStep(testsupport::PgDatabase& db, const std::string& text, const char* name) {
    const auto start = Clock::now();
    pr::db::Session session;
    session.SetLogon(db.User(), db.Password());
    session.Connect();
    GetOraScript().SetSession(&session);
    TStringStream stream{text};
    TcScriptExecutor executor;
    executor.Execute({&stream, name});
    executor.Commit();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const StepRun run{seconds, GetOraScript().ErrLog.size(), GetOraScript().ExecLog.front().size()};
    ReleaseOraScript();
    return run;
}

long MaxRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main() {
    testsupport::EnsurePgCluster();
    testsupport::PgDatabase db;
    testsupport::TempDir dir;
    const int rounds = 3;

    std::printf("%-28s %12s %12s %8s %12s %8s\n", "script", "runner st/s", "psql+OER", "ratio",
                "psql plain", "ratio");
    for (const Scenario& s : {Inserts(), Mixed(), Failing()}) {
        const std::string file = (dir / "script.sql").string();
        testsupport::WriteFile(file, s.text);

        const double runner = Best(rounds, [&] {
            Setup(db, s.setup);
            const StepRun run = RunStep(db, s.text, "bench.sql");
            if (run.failures != static_cast<std::size_t>(s.failing))
                std::fprintf(stderr, "%s: %zu failures, %d expected\n", s.name, run.failures,
                             s.failing);
            return run.seconds;
        });
        const auto psql = [&](bool isolated) {
            return Best(rounds, [&] {
                Setup(db, s.setup);
                pr::process::Options options;
                options.argv = {
                    "psql", "-X",
                    "-q",   "-1",
                    "-o",   "/dev/null",
                    "-U",   db.User(),
                    "-v",   std::string("ON_ERROR_ROLLBACK=") + (isolated ? "on" : "off"),
                    "-f",   file};
                options.env = {{"PGPASSWORD", db.Password()}};
                const auto start = Clock::now();
                pr::process::Run(options);
                return std::chrono::duration<double>(Clock::now() - start).count();
            });
        };
        const double isolated = psql(true);
        const double plain = psql(false);
        std::printf("%-28s %12.0f %12.0f %8.2f %12.0f %8.2f\n", s.name, s.statements / runner,
                    s.statements / isolated, isolated / runner, s.statements / plain,
                    plain / runner);
    }

    // Memory: a script ten times larger grows the process by about its text and its output.
    const std::string text = InsertsText(100000);
    Setup(db, kInsertsSetup);
    const long before = MaxRssKb();
    const StepRun big = RunStep(db, text, "big.sql");
    std::printf("100000 inserts: script %zu KB, output %zu KB, peak memory grew %ld KB\n",
                text.size() / 1024, big.outputBytes / 1024, MaxRssKb() - before);
    return 0;
}

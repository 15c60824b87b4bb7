// A console run that is stopped or killed while a step runs, as a user, a service manager or a
// closing terminal does it: the patch executable is a child of the test, signalled mid-step.
#include "platform/text/Strings.h"
#include "tests/run/DemoPatch.h"
#include "tests/support/PatchFixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using runtest::DemoPatch;

using runtest::Captions;
using runtest::Contains;
using runtest::kFailed;

class StopTest : public testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(demo.Dir() / "out");
        // Folder 2 of 3 gets a step that sleeps n seconds for every row of slow_marker.
        auto& admin = db.Admin();
        admin.Exec("create table slow_marker (n int); insert into slow_marker values (600);"
                   "grant select on slow_marker to " +
                   db.User());
        testsupport::WriteFile(demo.Package() / "Upd1.0.0.2" / "015_slow.sql",
                               "select pg_sleep(n) from slow_marker;\n");
    }

    // The schema user's sessions that run a statement matching `like`.
    int Running(const std::string& like) {
        return std::stoi(
            *db.Admin().Scalar("select count(*) from pg_stat_activity where usename = '" +
                               db.User() + "' and state = 'active' and query like '" + like + "'"));
    }
    int Sessions() {
        return std::stoi(*db.Admin().Scalar(
            "select count(*) from pg_stat_activity where usename = '" + db.User() + "'"));
    }
    // Waits up to `limit` for the condition; answers whether it came.
    static bool WaitFor(const std::function<bool()>& condition,
                        std::chrono::milliseconds limit = 60s) {
        for (auto waited = 0ms; waited < limit; waited += 100ms) {
            if (condition())
                return true;
            std::this_thread::sleep_for(100ms);
        }
        return condition();
    }

    // Starts the patch, sends the signals once `midStep` holds (a little apart) and waits for
    // its end; a run still going after two minutes is killed.
    pr::process::Result RunAndSignal(const std::string& patch, const std::function<bool()>& midStep,
                                     const std::vector<int>& signals) {
        pr::process::Process* self = nullptr;
        pr::process::Options options = demo.RunOptions(patch, {"-execute", result});
        options.onSlice = [&self](int slices) {
            if (slices > 120 && self)
                self->Signal(SIGKILL);
        };
        pr::process::Process child(std::move(options));
        self = &child;
        EXPECT_TRUE(WaitFor(midStep)) << "the step never ran";
        for (const int signal : signals) {
            child.Signal(signal);
            std::this_thread::sleep_for(200ms);
        }
        pr::process::Result run;
        run.exitCode = child.Wait();
        run.out = child.Out();
        run.err = child.Err();
        return run;
    }

    std::vector<fs::path> Leftovers() const {
        std::vector<fs::path> folders;
        for (const auto& entry : fs::directory_iterator(demo.Temp()))
            folders.push_back(entry.path());
        return folders;
    }

    testsupport::PgDatabase db;
    DemoPatch demo{db};
    std::string result = (demo.Dir() / "out" / "result.out").string();
};

// Ctrl-C during a step of folder 2 of 3: the statement is cancelled on the server, the run
// rolls back to folder 1, logs, copies its result archive, removes its folders and exits with
// -1; a run started right after applies folders 2 and 3.
TEST_F(StopTest, AnInterruptStopsTheRunCleanlyAndTheNextRunGoesOn) {
    const std::string patch = demo.Build();
    const auto run =
        RunAndSignal(patch, [&] { return Running("select pg_sleep%") == 1; }, {SIGINT});

    EXPECT_EQ(run.exitCode, kFailed) << run.out << run.err;
    EXPECT_NE(run.out.find("Модифiкацiя припинена користувачем (сигнал SIGINT)."),
              std::string::npos)
        << run.out;
    EXPECT_FALSE(Contains(Captions(run.out), "UPD1.0.0.3")) << run.out;
    std::map<std::string, std::string> entries;
    for (const auto& [name, text] : runtest::ResultEntries(result))
        entries[name] = text;
    EXPECT_EQ(entries["Error.txt"], "Модифікація припинена користувачем (сигнал SIGINT).");
    EXPECT_NE(entries["ErrantScripts.txt"].find("canceling statement due to user request"),
              std::string::npos)
        << entries["ErrantScripts.txt"];
    EXPECT_TRUE(Leftovers().empty());
    EXPECT_EQ(demo.Version(), "1.0.0.1");
    EXPECT_EQ(testsupport::DictSetting(db.Admin(), "UPDATE_VERSION_QLAV"), "1.0.0.2");
    EXPECT_EQ(
        *db.Admin().Scalar("select count(*) from pg_views where viewname = 'customer_overview'"),
        "0");

    db.Admin().Exec("delete from slow_marker");
    const auto again = demo.Run(patch, {"-execute", result});
    EXPECT_EQ(again.exitCode, 0) << again.out << again.err;
    const auto captions = Captions(again.out);
    EXPECT_FALSE(Contains(captions, "UPD1.0.0.1")) << again.out;
    EXPECT_TRUE(Contains(captions, "UPD1.0.0.2")) << again.out;
    EXPECT_TRUE(Contains(captions, "UPD1.0.0.3")) << again.out;
    EXPECT_EQ(demo.Version(), "1.0.0.3");
    EXPECT_TRUE(Leftovers().empty());
}

// SIGTERM (a service manager) and SIGHUP (a closed terminal) stop the run the same way.
class StopSignalTest : public StopTest, public testing::WithParamInterface<int> {};

TEST_P(StopSignalTest, StopsTheRunCleanly) {
    const auto run =
        RunAndSignal(demo.Build(), [&] { return Running("select pg_sleep%") == 1; }, {GetParam()});

    EXPECT_EQ(run.exitCode, kFailed) << run.out << run.err;
    EXPECT_NE(
        run.out.find(std::string("(сигнал ") + (GetParam() == SIGTERM ? "SIGTERM" : "SIGHUP")),
        std::string::npos)
        << run.out;
    EXPECT_TRUE(fs::exists(result));
    EXPECT_TRUE(Leftovers().empty());
    EXPECT_EQ(demo.Version(), "1.0.0.1");
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignalTest, testing::Values(SIGTERM, SIGHUP),
                         [](const auto& info) {
                             return std::string(info.param == SIGTERM ? "SIGTERM" : "SIGHUP");
                         });

// A second Ctrl-C ends the process at once, here while a library step waits on a lock that is
// not the run's to cancel. Its folders stay behind, the decrypted library among them; the
// next start removes them.
TEST_F(StopTest, ASecondInterruptEndsTheProcessAtOnceAndTheNextStartCleansUp) {
    db.Admin().Exec("update slow_marker set n = 1");
    testsupport::PgAdmin locker(db.Name(), db.User());
    bool locked = false;
    const std::string patch = demo.Build();
    const auto run = RunAndSignal(
        patch,
        [&] {
            // Folder 1 has made the table by the time folder 2 sleeps.
            if (!locked && Running("select pg_sleep%") == 1) {
                locker.Exec("begin; lock table change_journal in access exclusive mode");
                locked = true;
            }
            return Running("insert into change_journal%") == 1;
        },
        {SIGINT, SIGINT});

    EXPECT_EQ(run.exitCode, 128 + SIGINT) << run.out << run.err;
    const auto left = Leftovers();
    EXPECT_EQ(left.size(), 2u); // the run folder and the library step's
    bool library = false;
    for (const auto& folder : left)
        library = library || fs::exists(folder / "010_journal.dll");
    EXPECT_TRUE(library);

    locker.Exec("rollback");
    ASSERT_TRUE(WaitFor([&] { return Sessions() == 0; }));
    const auto again = demo.Run(patch, {"-execute", result});
    EXPECT_EQ(again.exitCode, 0) << again.out << again.err;
    EXPECT_EQ(demo.Version(), "1.0.0.3");
    EXPECT_TRUE(Leftovers().empty());
}

// Killed outright mid-statement: the server ends the orphaned statement within seconds instead
// of running it to its end and refusing every new run as another connected client.
TEST_F(StopTest, AKilledRunsStatementEndsSoonOnTheServer) {
    const std::string patch = demo.Build();
    const auto run =
        RunAndSignal(patch, [&] { return Running("select pg_sleep%") == 1; }, {SIGKILL});
    EXPECT_EQ(run.exitCode, 128 + SIGKILL);

    EXPECT_TRUE(WaitFor([&] { return Sessions() == 0; }, 15s)) << "the statement still runs";
    db.Admin().Exec("delete from slow_marker");
    const auto again = demo.Run(patch, {"-execute", result});
    EXPECT_EQ(again.exitCode, 0) << again.out << again.err;
    EXPECT_EQ(demo.Version(), "1.0.0.3");
    EXPECT_TRUE(Leftovers().empty()); // the killed run's folder went at the start
}

} // namespace

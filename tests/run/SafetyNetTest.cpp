// Console runs with BACKUP=: the cold backup before the first folder and the restore after a
// failed or stopped run, on a cluster of the test's own (the backup stops its server). The
// database is compared as pg_dump writes it before and after.
#include "platform/text/Strings.h"
#include "tests/run/DemoPatch.h"
#include "tests/support/PatchFixtures.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using runtest::AsConsoleShows;
using runtest::kFailed;

const std::string kTaken = "Підготовано резервну копію БД.";
const std::string kNotTaken = "Резервне копіювання не виконано.";
const std::string kRestored =
    "При модифікації виникли помилки!\nБазу данних успішно відновлено з резервної копії.";
const std::string kBrokenStep = "Upd1.0.0.2\\030_broken.sql: ERROR:  relation \"no_such_table\" "
                                "does not exist\nМодифікація пройшла з помилками\n";

pr::process::Result Command(std::vector<std::string> argv) {
    pr::process::Options options;
    options.argv = std::move(argv);
    return pr::process::Run(std::move(options));
}

class SafetyNetTest : public testing::Test {
  public: // the cases of a table prepare the fixture
    SafetyNetTest() {
        fs::create_directories(demo.Dir() / "out");
        // The backup and the restore stop and start this cluster with these commands.
        WriteRegistry();
    }

    // The second folder gets a step that sleeps for ten minutes; answers the patch.
    std::string BuildWithSlowStep() {
        db.Admin().Exec("create table slow_marker (n int); insert into slow_marker values (600);"
                        "grant select on slow_marker to " +
                        db.User());
        testsupport::WriteFile(demo.Package() / "Upd1.0.0.2" / "015_slow.sql",
                               "select pg_sleep(n) from slow_marker;\n");
        return demo.Build();
    }
    // The second folder fails.
    void BreakSecondFolder() {
        testsupport::WriteFile(demo.Package() / "Upd1.0.0.2" / "030_broken.sql",
                               "insert into no_such_table values (1);\n");
    }
    pr::process::Result Run(const std::vector<std::string>& named) {
        std::vector<std::string> args{"-execute", result, "REPORT=" + report};
        args.insert(args.end(), named.begin(), named.end());
        return demo.Run(demo.Build(), args);
    }
    json Report() const { return json::parse(testsupport::ReadFile(report)); }
    // The installed-server key with the cluster's service commands, the stop command replaced
    // when one is given.
    void WriteRegistry(const std::string& stop = {}) {
        std::string lines = cluster.ServiceRegistryLines();
        if (!stop.empty())
            lines = std::regex_replace(lines, std::regex("SERVICE_STOP=[^\n]*"),
                                       "SERVICE_STOP=" + stop);
        testsupport::WriteFile(demo.Registry(),
                               testsupport::ServerRegistry(demo.Dir().string()) + lines);
    }
    // Folders a run left in TEMP (the backup's information file stays there by design).
    bool RunFolderLeft() const {
        for (const auto& entry : fs::directory_iterator(demo.Temp()))
            if (entry.is_directory())
                return true;
        return false;
    }
    std::map<std::string, std::string> Entries() const {
        std::map<std::string, std::string> entries;
        for (const auto& [name, text] : runtest::ResultEntries(result))
            entries[name] = text;
        return entries;
    }
    // The archive holds the cluster's data directory and its information file, is private and
    // whole.
    void ExpectArchiveOfTheCluster() {
        struct stat st {};
        ASSERT_EQ(::stat(backup.c_str(), &st), 0) << "the archive is kept";
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        const auto listed = Command({"zipinfo", "-1", backup});
        const std::string data = cluster.DataDir().string().substr(1);
        EXPECT_NE(listed.out.find(data + "/PG_VERSION\n"), std::string::npos);
        EXPECT_TRUE(listed.out.ends_with("\nbackup.inf\n"));
        EXPECT_EQ(Command({"unzip", "-tq", backup}).exitCode, 0);
        EXPECT_EQ(Report()["backup"]["bytes"], static_cast<uint64_t>(st.st_size));
    }

    testsupport::ScratchPgCluster cluster{"safetynet"};
    testsupport::PgDatabase db{&cluster.Info()};
    runtest::DemoPatch demo{db};
    std::string result = (demo.Dir() / "out" / "result.out").string();
    std::string report = (demo.Dir() / "out" / "report.json").string();
    std::string backup = (demo.Dir() / "out" / "before.bkp").string();
};

// The second folder fails: the cluster is put back from the backup, exactly as it was, and the
// console and the report say so; the archive stays.
TEST_F(SafetyNetTest, AFailedRunIsPutBackAsItWas) {
    BreakSecondFolder();
    const std::string before = demo.Dump();

    const auto run = Run({"BACKUP=" + backup});

    EXPECT_EQ(run.exitCode, kFailed) << run.out << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(demo.Dump(), before);
    EXPECT_EQ(demo.Version(), "1.0.0.0");
    // The backup before the first folder, the restore after the final dot, then what failed.
    const std::string out = run.out;
    EXPECT_LT(out.find(AsConsoleShows(kTaken)), out.find(">> UPD1.0.0.1")) << out;
    EXPECT_NE(out.find(AsConsoleShows(kRestored + "\n" + kBrokenStep)), std::string::npos) << out;
    ExpectArchiveOfTheCluster();
    const json r = Report();
    EXPECT_EQ(r["backup"]["outcome"], "taken");
    EXPECT_EQ(r["backup"]["archive"], backup);
    EXPECT_GT(r["backup"]["seconds"].get<double>(), 0);
    EXPECT_EQ(r["backup"]["reason"], nullptr);
    EXPECT_EQ(r["restore"]["outcome"], "done");
    EXPECT_GT(r["restore"]["seconds"].get<double>(), 0);
    EXPECT_EQ(r["restore"]["reason"], nullptr);
    EXPECT_EQ(r["reachedVersion"], "1.0.0.0");
    EXPECT_EQ(r["exitCode"], -1);
    EXPECT_EQ(r["reason"], "Модифікація пройшла з помилками");
    const auto entries = Entries();
    EXPECT_NE(entries.at("Backup.txt").find("Відновлення з резервної копії успішно завершено"),
              std::string::npos);
    EXPECT_FALSE(RunFolderLeft()) << "the run folder goes, the archive stays";
}

// Without BACKUP= the same run keeps what it did, as a console run always has.
TEST_F(SafetyNetTest, WithoutTheOptionAFailedRunKeepsItsState) {
    BreakSecondFolder();
    const std::string before = demo.Dump();

    const auto run = Run({});

    EXPECT_EQ(run.exitCode, kFailed) << run.out << run.err;
    EXPECT_NE(demo.Dump(), before);
    EXPECT_EQ(demo.Version(), "1.0.0.3");
    EXPECT_TRUE(run.out.ends_with(AsConsoleShows("\n.\n" + kBrokenStep))) << run.out;
    EXPECT_EQ(run.out.find(AsConsoleShows("резервн")), std::string::npos) << run.out;
    EXPECT_EQ(Report()["backup"]["outcome"], "not requested");
    EXPECT_EQ(Report()["restore"]["outcome"], "not requested");
    EXPECT_FALSE(Entries().contains("Backup.txt"));
}

TEST_F(SafetyNetTest, ASuccessfulRunKeepsTheArchive) {
    const auto run = Run({"BACKUP=" + backup});

    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(demo.Version(), "1.0.0.3");
    EXPECT_TRUE(run.out.ends_with("\n.")) << run.out;
    ExpectArchiveOfTheCluster();
    EXPECT_EQ(Report()["backup"]["outcome"], "taken");
    EXPECT_EQ(Report()["restore"]["outcome"], "not needed");
    EXPECT_EQ(Report()["reason"], "");
}

// A backup that cannot be prepared or taken: the run stops before its first folder, with the
// reason on the console, in the result archive and in the report.
struct RefusalCase {
    const char* name;
    std::function<void(SafetyNetTest&)> prepare;
    std::string target; // BACKUP=; %O: the test's output folder
    std::string reason; // a part of the reason
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.name;
}

class SafetyNetRefusal : public SafetyNetTest, public testing::WithParamInterface<RefusalCase> {};

TEST_P(SafetyNetRefusal, StopsTheRunBeforeItsFirstFolder) {
    const RefusalCase& c = GetParam();
    const std::string target = pr::text::ReplaceAll(c.target, "%O", (demo.Dir() / "out").string());
    if (c.prepare)
        c.prepare(*this);
    const std::string before = demo.Dump();
    const bool existed = fs::exists(target);
    const std::string earlier = existed ? testsupport::ReadFile(target) : std::string();

    const auto run = Run({"BACKUP=" + target});

    // What was at the archive's place stays as it was; nothing is left there otherwise.
    EXPECT_EQ(fs::exists(target), existed);
    if (existed) {
        EXPECT_EQ(testsupport::ReadFile(target), earlier);
    }
    EXPECT_EQ(run.exitCode, kFailed) << run.out << run.err;
    EXPECT_EQ(run.err, "") << "no dialog";
    EXPECT_EQ(demo.Dump(), before);
    EXPECT_EQ(run.out.find(">> UPD1.0.0.1"), std::string::npos) << run.out;
    const std::string reason = pr::text::ReplaceAll(c.reason, "%O", (demo.Dir() / "out").string());
    EXPECT_NE(run.out.find(AsConsoleShows(reason)), std::string::npos) << run.out;
    EXPECT_TRUE(run.out.ends_with(AsConsoleShows(kNotTaken + "\n"))) << run.out;
    EXPECT_EQ(cluster.PgCtl({"status"}), 0) << "the server runs";
    const json r = Report();
    EXPECT_EQ(r["backup"]["outcome"], "failed");
    EXPECT_EQ(r["backup"]["bytes"], nullptr);
    EXPECT_NE(r["backup"]["reason"].get<std::string>().find(reason), std::string::npos);
    EXPECT_EQ(r["restore"]["outcome"], "not needed");
    EXPECT_EQ(r["reason"], r["backup"]["reason"]);
    EXPECT_EQ(r["exitCode"], -1);
    EXPECT_EQ(r["reachedVersion"], "1.0.0.0");
    EXPECT_EQ(pr::text::ReplaceAll(Entries().at("Error.txt"), "\r\n", "\n"), r["reason"]);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SafetyNetRefusal,
    testing::Values(
        // An earlier archive may be the only good copy there is: it is left as it was.
        RefusalCase{"AnArchiveIsThereAlready",
                    [](SafetyNetTest& t) { testsupport::WriteFile(t.backup, "earlier"); },
                    "%O/before.bkp",
                    "Файл \"%O/before.bkp\" вже існує. Резервну копію не буде записано поверх "
                    "нього: вкажіть інший файл."},
        RefusalCase{"NoSuchFolder",
                    {},
                    "%O/none/before.bkp",
                    "Директорiя \"%O/none/\" не icнyє або вона недоступна для запису."},
        // The role may not read where the cluster keeps its files.
        RefusalCase{"WithoutTheRolesGrant",
                    [](SafetyNetTest& t) {
                        testsupport::PgAdmin("postgres", {}, &t.cluster.Info())
                            .Exec("revoke pg_read_all_settings from " + t.db.User());
                    },
                    "%O/before.bkp", "pg_read_all_settings"},
        // Prepared, but the server does not stop: nothing is packed.
        RefusalCase{"TheServerWillNotStop", [](SafetyNetTest& t) { t.WriteRegistry("true"); },
                    "%O/before.bkp",
                    "Операцію перервано. Сервер не вдалося зупинити\nПід час створення резервної "
                    "копії відбулись помилки"}),
    [](const auto& info) { return std::string(info.param.name); });

// PLAN=1 prepares the backup as a run does (its own estimate against the free space) and takes
// nothing.
TEST_F(SafetyNetTest, APlanShowsTheBackupsEstimate) {
    const std::string before = demo.Dump();

    const auto plan = Run({"PLAN=1", "BACKUP=" + backup});

    EXPECT_EQ(plan.exitCode, 0) << plan.out << plan.err;
    EXPECT_EQ(demo.Dump(), before);
    EXPECT_FALSE(fs::exists(backup));
    std::smatch line;
    const std::regex estimate(AsConsoleShows("\nРезервна копія: " + backup +
                                             R"(, оцінка розміру (\d+) Mb, вільно (\d+) Mb\n)") +
                              "Оновлення можна виконати.\n");
    ASSERT_TRUE(std::regex_search(plan.out, line, estimate)) << plan.out;
    const json r = Report();
    EXPECT_EQ(r["backup"]["outcome"], "not taken");
    EXPECT_EQ(std::to_string(r["backup"]["estimateMB"].get<uint64_t>()), line[1]);
    EXPECT_EQ(std::to_string(r["backup"]["freeMB"].get<uint64_t>()), line[2]);
    EXPECT_GT(r["backup"]["estimateMB"].get<uint64_t>(), 0u);
}

// A volume of a megabyte for the archive: the plan shows the estimate and is refused.
TEST_F(SafetyNetTest, APlanWhoseBackupWouldNotFitIsRefused) {
    const fs::path small = demo.Dir() / "small";
    fs::create_directories(small);
    if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "a small volume cannot be mounted here";
    struct Unmount {
        fs::path path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{small};
    const std::string target = (small / "before.bkp").string();

    const auto plan = Run({"PLAN=1", "BACKUP=" + target});

    EXPECT_EQ(plan.exitCode, kFailed) << plan.out << plan.err;
    const std::regex refused(AsConsoleShows("\nРезервна копія: " + target +
                                            R"(, оцінка розміру (\d+) Mb, вільно (\d+) Mb\n)" +
                                            "Виконання апдейту неможливе.\n"
                                            "Не вистачає місця на диску для створення файлу "
                                            "копії\nНеобхідно: ") +
                             R"((\d+)Mb\n)" + AsConsoleShows("Доступно: ") + R"((\d+)Mb\n)");
    std::smatch line;
    ASSERT_TRUE(std::regex_search(plan.out, line, refused)) << plan.out;
    EXPECT_EQ(line[1], line[3]) << "one figure for the estimate and the need";
    EXPECT_EQ(line[2], line[4]);
    EXPECT_LE(std::stoi(line[2]), 1);
    EXPECT_EQ(Report()["backup"]["outcome"], "failed");
    EXPECT_EQ(Report()["exitCode"], -1);
}

// Stopped by a signal mid-step: the restore puts the cluster back, and a second signal while
// the restore has the server stopped does not end it half way.
TEST_F(SafetyNetTest, AStoppedRunIsPutBackAndTheRestoreIsNotCutShort) {
    const std::string patch = BuildWithSlowStep();
    const std::string before = demo.Dump();
    const auto waitFor = [](const std::function<bool()>& condition) {
        for (auto waited = 0ms; waited < 60s; waited += 50ms) {
            if (condition())
                return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    };

    pr::process::Process child(
        demo.RunOptions(patch, {"-execute", result, "BACKUP=" + backup, "REPORT=" + report}));
    EXPECT_TRUE(waitFor([&] {
        try {
            return db.Admin().Scalar("select count(*) from pg_stat_activity where state = "
                                     "'active' and query like 'select pg_sleep%'") == "1";
        } catch (const std::runtime_error&) {
            return false; // the backup has the server stopped
        }
    }));
    child.Signal(SIGTERM);
    // The backup is done by now: a stopped server is the restore's.
    EXPECT_TRUE(waitFor([&] { return cluster.PgCtl({"status"}) != 0; })) << "no restore";
    child.Signal(SIGTERM);
    const int exitCode = child.Wait();

    EXPECT_EQ(exitCode, kFailed) << child.Out() << child.Err();
    EXPECT_EQ(demo.Dump(), before);
    EXPECT_NE(child.Out().find(AsConsoleShows("Модифікація припинена користувачем (сигнал "
                                              "SIGTERM).")),
              std::string::npos)
        << child.Out();
    EXPECT_NE(child.Out().find(AsConsoleShows(kRestored)), std::string::npos) << child.Out();
    EXPECT_EQ(Report()["restore"]["outcome"], "done");
    EXPECT_FALSE(RunFolderLeft());
}

// The restore cannot be done (here the server does not stop any more once the backup is
// taken): the console and the report say why, the run's state stays, and the archive is
// there for a restore by hand.
TEST_F(SafetyNetTest, ARestoreThatCannotBeDoneIsToldAndTheArchiveStays) {
    const std::string patch = BuildWithSlowStep();
    pr::process::Process child(
        demo.RunOptions(patch, {"-execute", result, "BACKUP=" + backup, "REPORT=" + report}));
    const std::string sleeping = "select pid from pg_stat_activity where state = 'active' and "
                                 "query like 'select pg_sleep%'";
    std::optional<std::string> pid;
    for (auto waited = 0ms; !pid && waited < 60s; waited += 50ms) {
        try {
            const auto rows = db.Admin().Rows(sleeping);
            if (!rows.empty())
                pid = rows[0][0];
        } catch (const std::runtime_error&) {
            // the backup has the server stopped
        }
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(pid) << "the step never ran";
    WriteRegistry("true");
    db.Admin().Exec("select pg_cancel_backend(" + *pid + ")"); // the step fails
    const int exitCode = child.Wait();

    EXPECT_EQ(exitCode, kFailed) << child.Out() << child.Err();
    EXPECT_EQ(demo.Version(), "1.0.0.3") << "the run's state stays";
    const std::string restore = "Операцію перервано. Сервер не вдалося зупинити\nПід час "
                                "відновлення з резервної копії виникли помилки";
    EXPECT_NE(
        child.Out().find(AsConsoleShows(restore + "\nПри модифікації виникли "
                                                  "помилки.\nUpd1.0.0.2\\015_slow.sql: ERROR:  "
                                                  "canceling statement due to user request\n")),
        std::string::npos)
        << child.Out();
    EXPECT_EQ(Report()["restore"]["outcome"], "failed");
    EXPECT_EQ(Report()["restore"]["reason"], restore);
    ExpectArchiveOfTheCluster();
}

} // namespace

// The readiness check over real encrypted packages against a real database.
#include "runner/package/cRunnerPath.h"

#include "runner/steps/cTEZExecutor.h"
#include "tests/package/PackageFixture.h"
#include "tests/support/PgDatabase.h"

#include "platform/text/Case.h"

#include <gtest/gtest.h>

#include <list>
#include <unistd.h>

namespace {

using namespace packagetest;
using testsupport::TempDir;

// Fixture with a fresh PostgreSQL database and a host logged on as its user. db_ must stay
// declared before host_: members are built in declaration order, and host_'s initializer reads
// db_.User() and db_.Password().
class Readiness : public testing::Test {
  protected:
    // Writes a package holding only Init.ini from the settings and opens it on the given host. The
    // package sits in a new TempDir kept in dirs_, so its file outlasts the runner.
    std::unique_ptr<TcRunnerPath> Open(const Settings& settings, TestHost& host) {
        // dirs_ is a std::list, so emplace_back never moves earlier TempDirs and each keeps its
        // folder until the fixture ends.
        TempDir& dir = dirs_.emplace_back();
        return std::make_unique<TcRunnerPath>(
            &reader_, progress_, host.connection, kSecret,
            BuildPackageFile(dir, {{"Init.ini", settings.Xml()}}).string());
    }
    std::unique_ptr<TcRunnerPath> Open(const Settings& settings) { return Open(settings, host_); }

    // Inserts the row through the admin connection exactly as given, blanks included, so the cases
    // can check that the runner trims what it reads.
    void SetSetting(const std::string& id, const std::string& value) {
        testsupport::InsertDictSetting(db_.Admin(), id, value);
    }

    // Only the user is set, to the database user, so the user check passes; every other field
    // keeps the Settings defaults.
    Settings ForUser() const {
        Settings settings;
        settings.user = db_.User();
        return settings;
    }

    testsupport::PgDatabase db_;
    TestHost host_{db_.User(), db_.Password()};
    std::list<TempDir> dirs_;
    std::optional<pr::zip::Reader> reader_;
    std::shared_ptr<RecordingSink> progress_ = std::make_shared<RecordingSink>();
};

// One row of the readiness table; type "2" also names a module and checks the main program's
// version against the mainModule list.
struct Outcome {
    std::string name;
    std::string type;
    std::string begin;
    std::string mainModule;      // mode 2
    std::string installed;       // empty: no row
    std::string mainVersion;     // mode 2, empty: no row
    std::string message;         // empty: the check passes
};

void PrintTo(const Outcome& c, std::ostream* out) {
    *out << c.name;
}

class ReadinessOutcome : public Readiness, public testing::WithParamInterface<Outcome> {};

// CheckConditions must return true exactly when no message is expected, and a failure must leave
// one message, counted as an error.
TEST_P(ReadinessOutcome, AnswersWithTheLastMessage) {
    const Outcome& outcome = GetParam();
    Settings settings = ForUser();
    settings.type = outcome.type;
    settings.begin = outcome.begin;
    if (outcome.type == "2") {
        settings.module = "KADRY";
        settings.progVerParamName = "KADRY_VERSION";
        settings.mainModule = outcome.mainModule;
        if (!outcome.mainVersion.empty())
            SetSetting("program_version_qlav", outcome.mainVersion); // names ignore letter case
    }
    if (!outcome.installed.empty())
        SetSetting(settings.progVerParamName, " " + outcome.installed + " ");
    auto runner = Open(settings);

    EXPECT_EQ(runner->CheckConditions(), outcome.message.empty());
    EXPECT_EQ(runner->GetLastMessage(), outcome.message);
    EXPECT_EQ(runner->Messages().size(), outcome.message.empty() ? 0u : 1u);
    EXPECT_EQ(runner->HasErrors(), !outcome.message.empty());
    EXPECT_EQ(runner->InstalledVersion(), outcome.installed.empty() ? "0.0.0.0" : outcome.installed);
}

std::string OutOfRange(const std::string& installed, const std::string& begin) {
    return "Поточна версія \"" + installed + "\" продукту не потрапляє \r\nв діапазон модифікації \"" +
           begin + " - 1.0.0.5\"";
}

// main is the stored main program version, empty when there is no row; wanted is the mainModule
// list as written.
std::string Incompatible(const std::string& main, const std::string& wanted) {
    return "Поточна версія (" + main + ") головного програмного модуля є несумісною.\r\n"
           "Модуль потребує версій " + wanted;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadinessOutcome,
    testing::Values(
        Outcome{"AtBegin", "3", "1.0.0.0", "", "1.0.0.0", "", ""},
        Outcome{"InRange", "3", "1.0.0.0", "", "1.0.0.4", "", ""},
        Outcome{"Below", "3", "1.0.0.2", "", "1.0.0.1", "", OutOfRange("1.0.0.1", "1.0.0.2")},
        Outcome{"AtEnd", "3", "1.0.0.0", "", "1.0.0.5", "", OutOfRange("1.0.0.5", "1.0.0.0")},
        Outcome{"AboveEnd", "3", "1.0.0.0", "", "1.0.0.6", "", OutOfRange("1.0.0.6", "1.0.0.0")},
        Outcome{"ModuleNewWithMainModule", "2", "0.0.0.0", "1.0.0.4 , 1.0.0.5", "", "1.0.0.5", ""},
        Outcome{"ModuleInstalledInRange", "2", "1.0.0.0", "1.0.0.4,1.0.0.5", "1.0.0.2", "1.0.0.4",
                ""},
        Outcome{"ModuleNewButRangeStartsHigher", "2", "1.0.0.0", "1.0.0.5", "", "1.0.0.5",
                OutOfRange("0.0.0.0", "1.0.0.0")},
        Outcome{"MainModuleTooOld", "2", "0.0.0.0", "1.0.0.4,1.0.0.5", "", "1.0.0.3",
                Incompatible("1.0.0.3", "1.0.0.4,1.0.0.5")},
        Outcome{"MainModuleListEmpty", "2", "0.0.0.0", "", "", "1.0.0.5",
                Incompatible("1.0.0.5", "")},
        Outcome{"MainProgramMissing", "2", "0.0.0.0", "1.0.0.4,", "", "",
                Incompatible("", "1.0.0.4,")}),
    [](const testing::TestParamInfo<Outcome>& info) { return info.param.name; });

// With no row for the program's own version, CheckConditions throws an internal check instead of
// returning false.
TEST_F(Readiness, MainProgramWithoutItsVersionIsAnInternalCheck) {
    auto runner = Open(ForUser());
    EXPECT_EQ(ErrorMessage([&] { runner->CheckConditions(); }),
              "Не вказана версія основної програми\r\n");
}

// The user check runs first: although a version row exists, InstalledVersion stays empty, so the
// version was never read.
TEST_F(Readiness, RefusesAnotherUserBeforeReadingTheVersion) {
    SetSetting("QLAV_VERSION", "1.0.0.1");
    Settings settings = ForUser();
    settings.user = "someone_else";
    auto runner = Open(settings);
    EXPECT_FALSE(runner->CheckConditions());
    EXPECT_EQ(runner->GetLastMessage(), "Патч призначений для виконання під іншим користувачем");
    EXPECT_EQ(runner->InstalledVersion(), "");

    settings.user = " " + pr::text::Upper(db_.User()) + " "; // letter case and blanks do not matter
    EXPECT_TRUE(Open(settings)->CheckConditions());
}

TEST_F(Readiness, WithoutAConnectionSaysSo) {
    TestHost refused(db_.User(), "not the password");
    auto runner = Open(ForUser(), refused);
    EXPECT_FALSE(runner->CheckConditions());
    EXPECT_EQ(runner->GetLastMessage(), "Підключення до бази даних відсутнє");
    EXPECT_TRUE(runner->HasErrors());
}

// GetParams fills all six items and reads CurrentVersion from the database again, while
// InstalledVersion keeps what CheckConditions read.
TEST_F(Readiness, ParametersReadTheInstalledVersionAnew) {
    SetSetting("QLAV_VERSION", "1.0.0.1");
    auto runner = Open(ForUser());
    ASSERT_TRUE(runner->CheckConditions());
    db_.Admin().Exec("update dict_setting set setting_value = '1.0.0.3'");
    TParamStruct params;
    EXPECT_EQ(runner->GetParams(kAllParamItems, params), 6);
    EXPECT_EQ(params.CurrentVersion, "1.0.0.3");
    EXPECT_EQ(params.ProgramName, "QLAV");
    EXPECT_EQ(runner->InstalledVersion(), "1.0.0.1");
}

// IsSingleSession asks the server on each call, so it follows the second session as it connects
// and disconnects.
TEST_F(Readiness, SingleSessionCountsTheUsersOtherSessions) {
    SetSetting("QLAV_VERSION", "1.0.0.1");
    auto runner = Open(ForUser());
    ASSERT_TRUE(runner->CheckConditions());
    EXPECT_TRUE(runner->IsSingleSession()); // the superuser's own session does not count

    TOracleSessionEx other;
    other.SetLogon(db_.User(), db_.Password());
    other.Connect();
    EXPECT_FALSE(runner->IsSingleSession());
    other.Disconnect();
    for (int i = 0; i < 100 && !runner->IsSingleSession(); ++i)
        ::usleep(20000); // the server removes a closed session a moment after the logoff
    EXPECT_TRUE(runner->IsSingleSession());
}

TEST_F(Readiness, ExecuteAppliesThePackageThroughTheDriver) {
    // The driver's steps run on the session of the reader's connection.
    ReleaseOraScript();
    TestHost host(db_.User(), db_.Password());
    Settings settings = ForUser();
    settings.progVerParamName = "PROGRAM_VERSION_QLAV";
    settings.begin = "1.0.0.0";
    settings.end = "1.0.0.2";
    SetSetting("PROGRAM_VERSION_QLAV", "1.0.0.0");
    TempDir dir;
    auto runner = std::make_unique<TcRunnerPath>(
        &reader_, progress_, host.connection, kSecret,
        BuildPackageFile(dir, {{"Init.ini", settings.Xml()},
                               {"Upd1.0.0.1/TABLES/010_t.sql", "create table t1 (n int);\n"},
                               {"Upd1.0.0.2/020_v.sql", "insert into t1 values (2);\n"}})
            .string());
    ASSERT_TRUE(runner->CheckConditions()) << runner->GetLastMessage();
    ASSERT_TRUE(runner->IsSingleSession());
    runner->Execute();
    EXPECT_FALSE(runner->HasErrors());
    EXPECT_EQ(*db_.Admin().Scalar("select count(*) from t1"), "1");
    EXPECT_EQ(runner->GetCurrentVersion(), "1.0.0.2");
    EXPECT_FALSE(runner->CheckConditions()); // at END now
    EXPECT_TRUE(runner->HasErrors());

    EXPECT_EQ(GetOraScript().GetSession(), &host.session);

    // The script holds &host.session, and host dies at the end of the test, so the runner is
    // dropped and the script released before then.
    runner.reset();
    ReleaseOraScript();
}

} // namespace

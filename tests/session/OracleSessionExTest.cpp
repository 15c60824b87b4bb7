/*
 * Tests the settings that the extended session applies at every logon, checked through query
 * output: day-first date and timestamp output, day-first date input, and an application name made
 * of the user and twelve digits starting with 20. It also checks that the settings survive a
 * rollback and a reconnect, that a failing seeding step does not stop the connect, and that a
 * failing SQL trace switch does stop it.
 */
#include "runner/host/dataMain.h"

#include "platform/db/Error.h"
#include "tests/support/PgDatabase.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace {

std::string One(TOracleSessionEx& session, const std::string& sql) {
    return std::string(session.Execute(sql).Text(0, 0));
}

void ExpectAfterLogonSettings(TOracleSessionEx& session, const std::string& user) {
    EXPECT_EQ("31.01.2024", One(session, "select date '2024-01-31'"));
    EXPECT_EQ("31.01.2024 10:20:30", One(session, "select timestamp '2024-01-31 10:20:30'"));
    // '03.02.2024' is read day first as 3 February, and three days earlier is 31 January.
    EXPECT_EQ("2024-01-31", One(session, "select to_char('03.02.2024'::date - 3, 'yyyy-mm-dd')"));
    EXPECT_TRUE(
        std::regex_match(One(session, "show application_name"), std::regex(user + "_20[0-9]{10}")))
        << One(session, "show application_name");
}

} // namespace

TEST(DataModule, StartsDisconnectedWithoutALogon) {
    TdmMain module;
    EXPECT_FALSE(module.ossnMain.Connected());
    EXPECT_EQ("", module.ossnMain.UserName());
    EXPECT_EQ("", module.ossnMain.Password());
    EXPECT_EQ("", module.ossnMain.Database());
    EXPECT_FALSE(module.ossnMain.Debug());
    // dmMain returns one shared module, the same object on every call.
    EXPECT_FALSE(dmMain().ossnMain.Connected());
    EXPECT_EQ(&dmMain(), &dmMain());
}

TEST(OracleSessionEx, SettingsHoldAfterRollbackAndComeBackOnEveryLogon) {
    testsupport::PgDatabase db;
    TOracleSessionEx session;
    session.SetLogon(db.User(), db.Password());
    session.SetConnected(true);
    ExpectAfterLogonSettings(session, db.User());
    session.Execute("select 1");
    session.Rollback(); // the settings are no part of the run's work
    // In PostgreSQL a SET made inside the rolled-back transaction would be undone, so the settings
    // still holding shows they were not made inside it.
    ExpectAfterLogonSettings(session, db.User());

    session.Execute("set DateStyle = 'ISO, MDY'");
    session.Execute("set application_name = 'other'");
    session.Commit();
    session.SetConnected(false);
    session.SetConnected(true);
    ExpectAfterLogonSettings(session, db.User());
}

TEST(OracleSessionEx, AFailingSeedingStepIsIgnored) {
    testsupport::PgDatabase db;
    db.Admin().Exec("revoke execute on function pg_catalog.setseed(double precision) from public");
    TOracleSessionEx session;
    session.SetLogon(db.User(), db.Password());
    session.Connect();
    EXPECT_TRUE(session.Connected());
    // When the seeding step fails, the name setting is skipped as well, while the date format is
    // still applied.
    EXPECT_EQ("patchrunner", One(session, "show application_name")); // the step did not run
    EXPECT_EQ("31.01.2024", One(session, "select date '2024-01-31'"));
    session.Execute("create table t (n int)");
    session.Execute("insert into t values (1)");
    session.Commit();
    // The session keeps working after the failed step, and its commit reaches the server.
    EXPECT_EQ("1", *db.Admin().Scalar("select count(*) from t"));
}

TEST(OracleSessionEx, SqlTraceFailureReachesTheCaller) {
    testsupport::PgDatabase db;
    TOracleSessionEx session;
    session.SetLogon(db.User(), db.Password());
    session.SetSQLTrace(true); // an ordinary role may not change the server's log settings
    EXPECT_THROW(session.Connect(), pr::db::Error);
    EXPECT_FALSE(session.Connected()); // no half-prepared session is left to work on
}

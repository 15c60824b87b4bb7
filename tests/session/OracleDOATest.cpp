/*
 * Tests the query helpers over a PostgreSQL test database: single-value reads with named
 * parameters, an opened cursor, reading a dictionary setting, checking that an object exists, and
 * probing whether the server is available. Before each test the fixture leaves an uncommitted row
 * in table work. ExpectWorkKept then commits and counts that row through the admin connection, so
 * each helper must neither roll back nor leave a failed statement in the caller's transaction.
 */
#include "SharedCode6/Lib/uOracleDOA.h"

#include "SharedCode6/Lib/libDOA.h"
#include "platform/db/Error.h"
#include "tests/support/PgCluster.h"
#include "tests/support/PgDatabase.h"

#include <gtest/gtest.h>

#include <string>

using pr::db::Value;
using pr::db::VariableType;

namespace {

class OracleDOA : public ::testing::Test {
  protected:
    void SetUp() override {
        session.SetLogon(db.User(), db.Password());
        session.Connect();
        session.Execute("create table work (n int)");
        session.Commit();
        session.Execute("insert into work values (1)"); // uncommitted work the helpers must keep
    }
    // The uncommitted row survived and the transaction still commits.
    void ExpectWorkKept() {
        // A rollback inside a helper, or a failed statement left in the transaction, would make
        // this commit discard the row, and the count would read 0.
        session.Commit();
        EXPECT_EQ("1", *db.Admin().Scalar("select count(*) from work"));
    }

    testsupport::PgDatabase db;
    TOracleSessionEx session;
};

// All three of the helper module's exceptions share this message prefix.
const std::string kPrefix = "Помилка в функції OraQueryGetValue модуля uOracleDOA: ";

} // namespace

TEST(OracleDOAMessages, AreTheProgramsOwn) {
    EXPECT_EQ(kPrefix + "відсутня TOracleQuery", std::string(ECantOpenOraQuery().what()));
    EXPECT_EQ(kPrefix + "запит не повертає жодного рядка", std::string(ESQLReturnsNoRows().what()));
    EXPECT_EQ(kPrefix + "запит повертає більше одного рядка",
              std::string(ESQLReturnsMoreThanOneRow().what()));
}

TEST_F(OracleDOA, GetValueInsistsOnExactlyOneRow) {
    // Field names match regardless of case, and an integer column comes back as a 64-bit Value.
    EXPECT_EQ(Value(std::int64_t{7}), OraQueryGetValue("select 7 as US", "us", session));
    EXPECT_THROW(OraQueryGetValue("select 1 as us where false", "US", session), ESQLReturnsNoRows);
    EXPECT_THROW(OraQueryGetValue("select n as us from generate_series(1, 2) n", "US", session),
                 ESQLReturnsMoreThanOneRow);
    // An unknown field or a failing statement raises pr::db::Error, not one of the row-count
    // exceptions.
    EXPECT_THROW(OraQueryGetValue("select 1 as us", "no_such_field", session), pr::db::Error);
    EXPECT_THROW(OraQueryGetValue("select * from no_such_table", "us", session), pr::db::Error);
    ExpectWorkKept();
}

TEST_F(OracleDOA, GetValueBindsByNameAndReadsSeveralFields) {
    // The single-session check's query: the parameter name comes with its colon.
    EXPECT_EQ(Value(std::int64_t{1}), OraQueryGetValue("select count(*) us from pg_stat_activity v "
                                                       "where upper(v.usename) = upper(:user_name) "
                                                       "and v.pid = pg_backend_pid()",
                                                       "US", session, {{":USER_NAME", db.User()}}));
    // Parameter names match with or without the colon and in any case. The values come back in the
    // order of the requested fields: Z is 1.25 * 2 = 2.5, X is 41 + 1 = 42, and Y is "hi!".
    const auto values =
        OraQueryGetValue("select :a + 1 as x, :b || '!' as y, :c * 2 as z", {"Z", "X", "Y"},
                         session, {{"a", 41}, {":B", "hi"}, {"c", 1.25}});
    EXPECT_EQ((std::vector<Value>{Value(2.5), Value(std::int64_t{42}), Value("hi!")}), values);
    // A substitution variable changes the statement text itself.
    EXPECT_EQ(Value(std::int64_t{1}),
              OraQueryGetValue("select count(*) as n from :TABLE_NAME", "n", session,
                               {{"TABLE_NAME", "work", VariableType::Substitution}}));
    ExpectWorkKept();
}

TEST_F(OracleDOA, OpenLeavesTheCursorOnTheFirstRow) {
    session.Execute("insert into work values (2)");
    auto query =
        OraQueryOpen("select n from work where n >= :low order by n", session, {{":LOW", 1}});
    // RowCount already counts both rows while the cursor stands on the first.
    ASSERT_EQ(2, query->RowCount());
    EXPECT_EQ(1, query->Field("N").AsInt());
    query->Next();
    EXPECT_EQ(2, query->Field("n").AsInt());
    // Deleting the second row brings the count back to the 1 that ExpectWorkKept expects.
    session.Execute("delete from work where n = 2");
    ExpectWorkKept();
}

struct SettingCase {
    const char* name;
    const char* setup; // run as the superuser before the call
    const char* id;
    const char* expected;
    friend void PrintTo(const SettingCase& c, std::ostream* os) { *os << c.name; }
};

class DictSetting : public OracleDOA, public ::testing::WithParamInterface<SettingCase> {};

TEST_P(DictSetting, AnswersTheOneValueOrEmptyAndKeepsTheWork) {
    // The padded value shows that the answer is trimmed; the NULL row answers empty.
    db.Admin().Exec("insert into dict_setting values ('PROG_VERSION', '  1.0.0.3  '), "
                    "('EMPTY', null)");
    if (*GetParam().setup)
        db.Admin().Exec(GetParam().setup);
    EXPECT_EQ(GetParam().expected, GetDictSetting(session, GetParam().id));
    ExpectWorkKept();
}

// IDs match regardless of case, so in TwoRows two rows match and the answer is empty, as it is for
// a missing row, a NULL value or a dropped table.
INSTANTIATE_TEST_SUITE_P(
    Cases, DictSetting,
    ::testing::Values(SettingCase{"SameCase", "", "PROG_VERSION", "1.0.0.3"},
                      SettingCase{"OtherCase", "", "prog_Version", "1.0.0.3"},
                      SettingCase{"Missing", "", "NO_SUCH_SETTING", ""},
                      SettingCase{"NullValue", "", "empty", ""},
                      SettingCase{"TwoRows",
                                  "insert into dict_setting values ('prog_version', '9')",
                                  "PROG_VERSION", ""},
                      SettingCase{"NoTable", "drop table dict_setting", "PROG_VERSION", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OracleDOA, DictSettingWithoutAConnectionRaises) {
    TOracleSessionEx idle;
    // Without a connection the lookup raises an error instead of answering empty.
    EXPECT_THROW(GetDictSetting(idle, "PROG_VERSION"), pr::db::Error);
}

TEST_F(OracleDOA, ObjectExistsForWhatTheUserOwns) {
    session.Execute("create function f_answer() returns int language sql as 'select 42'");
    session.Execute("create index work_n on work (n)");
    session.Execute("create type t_colour as enum ('red')");
    session.Execute("create function trg() returns trigger language plpgsql "
                    "as 'begin return new; end'");
    session.Execute("create trigger work_trg before insert on work "
                    "for each row execute function trg()");
    // Names match regardless of case across the tables, functions, indexes, types and triggers the
    // user created.
    for (const char* name :
         {"dict_setting", "DICT_SETTING", "work", "F_ANSWER", "work_n", "t_colour", "WORK_TRG"})
        EXPECT_TRUE(IsOracleObjectExists(&session, name)) << name;
    // pg_class and now belong to the system, and _t_colour is the array type that PostgreSQL
    // creates for the enum, so none of them counts.
    for (const char* name : {"no_such_object", "pg_class", "now", "", "_t_colour"})
        EXPECT_FALSE(IsOracleObjectExists(&session, name)) << name;
    // A null or unconnected session answers false rather than raising an error.
    EXPECT_FALSE(IsOracleObjectExists(nullptr, "work"));
    TOracleSessionEx idle;
    EXPECT_FALSE(IsOracleObjectExists(&idle, "work"));
    ExpectWorkKept();
}

TEST(DatabaseAvailable, ARunningServerIsAvailableThoughTheProbeIsRefused) {
    testsupport::PgDatabase db; // the local default database
    EXPECT_TRUE(IsDatabaseAvailable());
    EXPECT_FALSE(IsDatabaseAvailable("host=/nonexistent/socket/folder"));
    // Nothing listens on a free loopback port, so the probe gets no answer there.
    EXPECT_FALSE(IsDatabaseAvailable("host=127.0.0.1 port=" +
                                     std::to_string(testsupport::FreeLoopbackPort())));
}

TEST(DatabaseAvailable, AServerShuttingDownIsNot) {
    testsupport::ScratchPgCluster cluster("probe");
    const std::string where = cluster.Where();
    EXPECT_TRUE(IsDatabaseAvailable(where));
    // A smart shutdown waits for open sessions to end and refuses new logons meanwhile, so this
    // held session keeps the server in the refusing state that the probe must detect.
    pr::db::Session holder; // keeps the server from finishing its shutdown
    holder.SetLogon(cluster.Info().adminUser, "", where);
    holder.Connect();
    testsupport::RequestSmartShutdown(cluster.Folder());
    // The loop stops at the first false answer; the limit of 10000 attempts bounds the wait if the
    // server never starts refusing.
    bool available = true;
    // Until the server has taken the request it still answers logons.
    for (int attempt = 0; available && attempt < 10000; ++attempt)
        available = IsDatabaseAvailable(where);
    EXPECT_FALSE(available);
    // Closing the held session lets the shutdown finish.
    holder.Disconnect();
}

/*
 * Exercises Session against real database servers: which ErrorKind and SQLSTATE a refused or
 * unreachable logon gives, how connection failure texts are classified, refusal during a smart
 * shutdown, and the after-logon, debug and notice hooks. Most tests use the DbTest fixture's
 * connected session and check results through Count or the admin connection, which the tests
 * expect to miss uncommitted work. The transaction tests pin the session's rules: a failing
 * statement undoes only itself, statements refused inside a transaction run after a commit, and
 * explicit transaction and savepoint statements act on the session's own transaction.
 */
#include "tests/db/DbTest.h"

#include "platform/db/DefaultSearchPath.h"
#include "platform/db/Error.h"
#include "tests/support/PgCluster.h"

#include <chrono>
#include <thread>

using pr::db::Error;
using pr::db::ErrorKind;
using pr::db::Session;

namespace {

// Which password a logon case uses: the test database's own, a fixed wrong one, or an empty
// string.
enum class Password { Right, Wrong, Empty };
// Where the logon goes: an empty connection string, loopback TCP on the database's port, a port
// from FreeLoopbackPort, or a socket directory that does not exist.
enum class Where { Default, Tcp, DeadPort, NoSocket };

// One logon scenario; kind and sqlState are checked only when connects is false, and name also
// becomes the test name.
struct LogonCase {
    const char* name;
    Password password;
    Where where;
    bool connects;
    ErrorKind kind;
    const char* sqlState;
    // GoogleTest calls PrintTo to show the parameter in failure messages, here just its name.
    friend void PrintTo(const LogonCase& c, std::ostream* os) { *os << c.name; }
};

class LogonTest : public ::testing::TestWithParam<LogonCase> {};

TEST_P(LogonTest, ConnectsOrSaysWhyNot) {
    const LogonCase& c = GetParam();
    // A fresh database for each case supplies user, password, port and name.
    testsupport::PgDatabase db;
    const std::string password = c.password == Password::Right   ? db.Password()
                                 : c.password == Password::Wrong ? "Wrong-Secret-77"
                                                                 : "";
    // Stays empty for Where::Default, so SetLogon receives an empty connection string.
    std::string database;
    if (c.where == Where::Tcp)
        database = "host=127.0.0.1 port=" + std::to_string(db.Port()) + " dbname=" + db.Name();
    else if (c.where == Where::DeadPort)
        database =
            "host=127.0.0.1 port=" + std::to_string(testsupport::FreeLoopbackPort()) + " dbname=x";
    else if (c.where == Where::NoSocket)
        database = "host=/nonexistent/socket/dir dbname=x";
    Session session;
    session.SetLogon(db.User(), password, database);
    if (c.connects) {
        session.Connect();
        EXPECT_TRUE(session.Connected());
        EXPECT_EQ("1", session.Execute("select 1").Text(0, 0));
        return;
    }
    try {
        session.Connect();
        FAIL() << "connected";
    } catch (const Error& e) {
        EXPECT_EQ(c.kind, e.Kind()) << e.what();
        EXPECT_EQ(c.sqlState, e.SqlState()) << e.what();
        // The error text must not echo the password. An empty one would be found at position 0 of
        // any text, so it is not checked.
        if (!password.empty()) {
            EXPECT_EQ(std::string(e.what()).find(password), std::string::npos);
        }
    }
    // A failed Connect leaves the session disconnected.
    EXPECT_FALSE(session.Connected());
}

// The two connecting cases carry a kind and SQLSTATE the test does not read. Names serve as test
// names, so they must stay plain identifiers.
INSTANTIATE_TEST_SUITE_P(Cases, LogonTest,
                         ::testing::Values(LogonCase{"SocketRight", Password::Right, Where::Default,
                                                     true, ErrorKind::Other, ""},
                                           LogonCase{"TcpRight", Password::Right, Where::Tcp, true,
                                                     ErrorKind::Other, ""},
                                           LogonCase{"SocketWrong", Password::Wrong, Where::Default,
                                                     false, ErrorKind::LogonRejected, "28P01"},
                                           LogonCase{"TcpWrong", Password::Wrong, Where::Tcp, false,
                                                     ErrorKind::LogonRejected, "28P01"},
                                           LogonCase{"Empty", Password::Empty, Where::Default,
                                                     false, ErrorKind::LogonRejected, "28P01"},
                                           LogonCase{"DeadPort", Password::Right, Where::DeadPort,
                                                     false, ErrorKind::NotReachable, "08001"},
                                           LogonCase{"NoSocket", Password::Right, Where::NoSocket,
                                                     false, ErrorKind::NotReachable, "08001"}),
                         [](const auto& info) { return info.param.name; });

// A failure text from a logon, whether a password was needed, and the ErrorKind and SQLSTATE it
// should map to.
struct TextCase {
    const char* text;
    bool passwordNeeded;
    ErrorKind kind;
    const char* sqlState;
    friend void PrintTo(const TextCase& c, std::ostream* os) { *os << c.text; }
};

class ConnectionFailureText : public ::testing::TestWithParam<TextCase> {};

TEST_P(ConnectionFailureText, IsClassified) {
    // ClassifyConnectionFailure returns the kind and writes the SQLSTATE into this out parameter.
    std::string sqlState;
    EXPECT_EQ(GetParam().kind, pr::db::ClassifyConnectionFailure(
                                   GetParam().text, GetParam().passwordNeeded, sqlState));
    EXPECT_EQ(GetParam().sqlState, sqlState);
}

// Test names come from the index because the texts contain characters GoogleTest does not allow.
// For example, a missing role maps to LogonRejected with 28000 like a pg_hba refusal, a missing
// database to Other with 3D000, and only the password-needed text gives 28P01.
INSTANTIATE_TEST_SUITE_P(
    Texts, ConnectionFailureText,
    ::testing::Values(
        TextCase{"connection to server on socket \"/s/.s.PGSQL.5432\" failed: FATAL:  the "
                 "database system is starting up",
                 false, ErrorKind::NotAvailable, "57P03"},
        TextCase{"connection to server at \"127.0.0.1\", port 5432 failed: FATAL:  the database "
                 "system is shutting down",
                 false, ErrorKind::NotAvailable, "57P03"},
        TextCase{"FATAL:  no pg_hba.conf entry for host \"10.0.0.1\", user \"u\", database \"d\"",
                 false, ErrorKind::LogonRejected, "28000"},
        TextCase{"FATAL:  role \"nobody\" does not exist", false, ErrorKind::LogonRejected,
                 "28000"},
        TextCase{"FATAL:  database \"nowhere\" does not exist", false, ErrorKind::Other, "3D000"},
        TextCase{"FATAL:  sorry, too many clients already", false, ErrorKind::Other, "53300"},
        TextCase{"FATAL:  terminating connection due to unexpected postmaster exit", false,
                 ErrorKind::Other, "08004"},
        TextCase{"connection to server on socket \"/s/.s.PGSQL.5432\" failed: fe_sendauth: no "
                 "password supplied",
                 true, ErrorKind::LogonRejected, "28P01"},
        TextCase{"could not translate host name \"nohost\" to address: Name or service not known",
                 false, ErrorKind::NotReachable, "08001"}),
    [](const auto& info) { return std::to_string(info.index); });

TEST(ShuttingDown, ALogonIsRefusedAsNotAvailable) {
    // A private cluster, because this test shuts its server down.
    testsupport::ScratchPgCluster cluster("shutdown");
    const std::string where = cluster.Where();
    Session holder; // keeps the server from finishing its shutdown
    holder.SetLogon(cluster.Info().adminUser, "", where);
    holder.Connect();
    // A smart shutdown waits for existing sessions to end, so while holder stays connected the
    // server stays in its shutting-down state.
    testsupport::RequestSmartShutdown(cluster.Folder());
    Session late;
    late.SetLogon("nobody", "Some-Password-1", where);
    // Starts as LogonRejected so the loop runs at least once. It ends at the first refusal of
    // another kind, or after 10000 attempts.
    ErrorKind kind = ErrorKind::LogonRejected;
    std::string sqlState;
    // Until the server has taken the request it still checks passwords.
    for (int attempt = 0; kind == ErrorKind::LogonRejected && attempt < 10000; ++attempt) {
        try {
            late.Connect();
            FAIL() << "connected";
        } catch (const Error& e) {
            kind = e.Kind();
            sqlState = e.SqlState();
        }
    }
    EXPECT_EQ(ErrorKind::NotAvailable, kind);
    EXPECT_EQ("57P03", sqlState);
    // Ending holder lets the shutdown finish.
    holder.Disconnect();
}

TEST_F(DbTest, AfterLogonHookRunsOnEveryLogonAndItsErrorReachesTheCaller) {
    int calls = 0;
    // Disconnects first, so the hook set below takes part in the next logon.
    session.Disconnect();
    session.SetAfterLogon([&](Session& s) {
        ++calls;
        // The hook gets the session being connected, so its setting applies to that connection.
        s.Execute("set DateStyle = 'German, DMY'");
    });
    session.Connect();
    // German DateStyle with DMY renders 2024-01-31 as 31.01.2024, showing the hook's setting
    // reached the connection.
    EXPECT_EQ("31.01.2024", session.Execute("select date '2024-01-31'").Text(0, 0));
    session.Disconnect();
    session.Connect();
    // One call per Connect: the first and the reconnect.
    EXPECT_EQ(2, calls);

    session.Disconnect();
    session.SetAfterLogon([](Session& s) { s.Execute("set no_such_setting_at_all = 1"); });
    // An error inside the hook makes Connect itself throw.
    EXPECT_THROW(session.Connect(), Error);
}

TEST_F(DbTest, DebugHandsEachStatementToTheDebugSink) {
    std::vector<std::string> traced;
    session.SetDebugSink([&](const std::string& sql) { traced.push_back(sql); });
    session.Execute("select 1");
    session.SetDebug(true);
    session.Execute("select 2");
    session.Commit();
    session.SetDebug(false);
    session.Execute("select 3");
    // Only statements executed while debug is on reach the sink, including COMMIT sent by Commit;
    // select 1 and select 3 do not.
    EXPECT_EQ((std::vector<std::string>{"select 2", "COMMIT"}), traced);
}

TEST_F(DbTest, FailingStatementUndoesOnlyItselfAndRollbackUndoesAllSinceCommit) {
    session.Execute("insert into dict_setting values ('a', '1')");
    try {
        session.Execute("insert into dict_setting values ('a', 'duplicate')");
        FAIL();
    } catch (const Error& e) {
        // 23505 is the unique-violation code; the Error also keeps the statement that caused it.
        EXPECT_EQ("23505", e.SqlState());
        EXPECT_EQ("insert into dict_setting values ('a', 'duplicate')", e.Statement());
        EXPECT_NE(std::string(e.what()).find("duplicate key value"), std::string::npos);
    }
    // The session keeps working after the failure; 'a' is still pending, so this commit stores 'a'
    // and 'b'.
    session.Execute("insert into dict_setting values ('b', '2')");
    EXPECT_EQ("0", Count("dict_setting")); // nothing committed yet
    session.Commit();
    EXPECT_EQ("2", Count("dict_setting"));

    session.Execute("insert into dict_setting values ('c', '3')");
    session.Execute("update dict_setting set setting_value = 'x'");
    // Rollback undoes both the insert of 'c' and the update, leaving the two committed rows with
    // their old values.
    session.Rollback();
    EXPECT_EQ(
        "2",
        session.Execute("select count(*) from dict_setting where setting_value <> 'x'").Text(0, 0));
}

TEST_F(DbTest, StatementRefusedInsideATransactionRunsAfterACommit) {
    session.Execute("insert into dict_setting values ('a', '1')");
    // vacuum cannot run inside a transaction block, so the pending 'a' is committed before it,
    // which Count then sees.
    const auto result = session.Execute("vacuum dict_setting");
    EXPECT_EQ("VACUUM", result.CommandTag());
    EXPECT_EQ("1", Count("dict_setting")); // committed before the vacuum
    session.Execute("insert into dict_setting values ('b', '2')");
    // create index concurrently is refused in a transaction as well, so 'b' is committed before it
    // and only 'c' is left for the rollback.
    session.Execute("create index concurrently dict_value on dict_setting (setting_value)");
    session.Execute("insert into dict_setting values ('c', '3')");
    session.Rollback();
    EXPECT_EQ("2", Count("dict_setting"));
    // The index built outside the transaction survives the rollback.
    EXPECT_EQ("1",
              *db.Admin().Scalar("select count(*) from pg_indexes where indexname = 'dict_value'"));
}

TEST_F(DbTest, TransactionStatementsActOnTheSessionsTransaction) {
    session.Execute("insert into dict_setting values ('a', '1')");
    // The commit statement commits the session's transaction and returns the COMMIT tag, so Count
    // finds 1.
    EXPECT_EQ("COMMIT", session.Execute("commit").CommandTag());
    EXPECT_EQ("1", Count("dict_setting"));
    EXPECT_EQ("BEGIN", session.Execute("begin").CommandTag());
    session.Execute("insert into dict_setting values ('b', '2')");
    // rollback work undoes 'b', inserted after the explicit begin.
    EXPECT_EQ("ROLLBACK", session.Execute("rollback work").CommandTag());
    session.Execute("insert into dict_setting values ('c', '3')");
    // end commits 'c', so 'a' and 'c' make the count 2.
    session.Execute("end");
    EXPECT_EQ("2", Count("dict_setting"));
    // An explicit BEGIN while none is open starts the transaction with its options.
    session.Execute("start transaction isolation level serializable");
    EXPECT_EQ("serializable", session.Execute("show transaction_isolation").Text(0, 0));
    session.Commit();
}

TEST_F(DbTest, UserSavepointsWork) {
    session.Execute("insert into dict_setting values ('a', '1')");
    session.Execute("savepoint mine");
    session.Execute("insert into dict_setting values ('b', '2')");
    // The duplicate fails, but because it undoes only itself, savepoint mine is still there for
    // the rollback below.
    EXPECT_THROW(session.Execute("insert into dict_setting values ('b', '2')"), Error);
    session.Execute("rollback to savepoint mine");
    // An unknown savepoint fails without losing 'a'.
    EXPECT_THROW(session.Execute("rollback to savepoint nonexistent"), Error);
    session.Execute("insert into dict_setting values ('c', '3')");
    session.Execute("release savepoint mine");
    // The first release removed the savepoint, so releasing it again fails.
    EXPECT_THROW(session.Execute("release savepoint mine"), Error);
    session.Commit();
    // 'b' was rolled back to the savepoint, leaving 'a' and 'c'.
    EXPECT_EQ("a,c",
              *db.Admin().Scalar(
                  "select string_agg(setting_id, ',' order by setting_id) from dict_setting"));
}

TEST_F(DbTest, CopyFromTheClientIsRefused) {
    session.Execute("insert into dict_setting values ('a', '1')");
    try {
        session.Execute("copy dict_setting from stdin");
        FAIL();
    } catch (const Error& e) {
        // The whole message is compared, and the pending insert survives the refusal, as the count
        // after the commit shows.
        EXPECT_EQ("COPY from or to the client is not supported: use INSERT or SELECT",
                  std::string(e.what()));
    }
    session.Commit();
    EXPECT_EQ("1", Count("dict_setting"));
}

TEST_F(DbTest, NoticesArriveInOrder) {
    session.Execute("do $$ begin raise notice 'one'; raise warning 'two'; "
                    "raise notice 'three'; end $$");
    // The notice raised before the exception is still collected.
    EXPECT_THROW(session.Execute("do $$ begin raise notice 'four'; raise exception 'boom'; end $$"),
                 Error);
    std::vector<std::string> texts;
    // TakeNotices returns the notices of both statements in arrival order, with severity and
    // message apart. The second call below is empty because this one emptied the store.
    for (const auto& n : session.TakeNotices())
        texts.push_back(n.severity + " " + n.message);
    EXPECT_EQ(
        (std::vector<std::string>{"NOTICE one", "WARNING two", "NOTICE three", "NOTICE four"}),
        texts);
    EXPECT_TRUE(session.TakeNotices().empty());

    std::vector<std::string> sunk;
    session.SetNoticeSink([&](const pr::db::Notice& n) { sunk.push_back(n.text); });
    session.Execute("do $$ begin raise notice 'five'; end $$");
    // The sink gets each notice's text with its severity prefix and the two spaces after it.
    EXPECT_EQ((std::vector<std::string>{"NOTICE:  five"}), sunk);
}

TEST_F(DbTest, BreakExecutionInterruptsALongStatement) {
    session.Execute("insert into dict_setting values ('a', '1')");
    // The backend pid lets the helper thread find this session's statement in pg_stat_activity.
    const std::string pid = session.Execute("select pg_backend_pid()").Text(0, 0).data();
    // Polls every 20 ms until the session's pg_sleep is active, so the cancel cannot arrive before
    // the statement starts.
    std::thread breaker([&] {
        // Wait until the statement runs, then cancel it.
        while (db.Admin().Scalar("select count(*) from pg_stat_activity where pid = " + pid +
                                 " and query like '%pg_sleep%' and state = 'active'") != "1")
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        session.BreakExecution();
    });
    try {
        session.Execute("select pg_sleep(600)");
        ADD_FAILURE() << "not interrupted";
    } catch (const Error& e) {
        // 57014 is the query-canceled code.
        EXPECT_EQ("57014", e.SqlState());
    }
    // Joined before the session is used again.
    breaker.join();
    session.BreakExecution(); // idle: nothing happens
    session.Commit();
    // The cancel undid only the sleep; the earlier insert of 'a' commits.
    EXPECT_EQ("1", Count("dict_setting"));
}

TEST_F(DbTest, DisconnectRollsBackAndALostConnectionIsReported) {
    session.Execute("insert into dict_setting values ('a', '1')");
    session.Disconnect();
    EXPECT_FALSE(session.Connected());
    // Disconnect discarded the uncommitted insert.
    EXPECT_EQ("0", Count("dict_setting"));
    try {
        // Executing while disconnected fails as NotReachable.
        session.Execute("select 1");
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(ErrorKind::NotReachable, e.Kind());
    }

    session.Connect();
    const std::string pid = session.Execute("select pg_backend_pid()").Text(0, 0).data();
    // Ends the session's backend from the server side through the admin connection.
    db.Admin().Exec("select pg_terminate_backend(" + pid + ")");
    try {
        // The next statement finds the loss, reports it as NotReachable and leaves the session
        // disconnected, so Connect works again.
        session.Execute("select 1");
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(ErrorKind::NotReachable, e.Kind()) << e.what();
    }
    EXPECT_FALSE(session.Connected());
    session.Connect();
    EXPECT_EQ("1", session.Execute("select 1").Text(0, 0));
}

} // namespace

// The program's own statements see the session's default path; the script's path comes back.
TEST_F(DbTest, DefaultSearchPathHoldsForItsScopeOnly) {
    // The non-default path the guard has to give back.
    session.Execute("set search_path = public");
    auto path = [&] {
        return std::string(session.Execute("select current_setting('search_path')").Text(0, 0));
    };
    {
        const pr::db::DefaultSearchPath guard(session);
        // While the guard lives, the session uses the server's default path.
        EXPECT_EQ(path(), "\"$user\", public");
    }
    // Destroying the guard restores public.
    EXPECT_EQ(path(), "public");
    session.Commit();
    // The restored value outlasts the commit.
    EXPECT_EQ(path(), "public");
}

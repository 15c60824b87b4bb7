#include "platform/db/Script.h"

#include "platform/db/Error.h"
#include "platform/text/Strings.h"
#include "tests/db/DbTest.h"
#include "tests/script/CaseName.h"

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

using pr::db::Script;

namespace {

class ScriptTest : public DbTest {
  protected:
    void SetUp() override {
        DbTest::SetUp();
        script.SetOnError([this](Script& s, const pr::db::Error& e) {
            events.push_back({s.OutputText(), e.SqlState()});
        });
    }

    // Runs the text; answers the output, one line per item.
    std::string Run(const std::string& text) {
        script.Lines() = {text};
        script.ClearOutput();
        ok = script.Execute();
        return pr::text::ReplaceAll(script.OutputText(), "\r\n", "\n");
    }

    struct Event {
        std::string output; // at the moment of the event
        std::string sqlState;
    };

    Script script{&session};
    std::vector<Event> events;
    bool ok = false;
};

TEST_F(ScriptTest, StartsWithTheDocumentedSettings) {
    EXPECT_FALSE(script.AutoCommit());
    EXPECT_FALSE(script.ExitOnError());
    EXPECT_TRUE(script.ScanVariables());
    EXPECT_TRUE(script.Termout());
    const auto& o = script.OutputOptions();
    EXPECT_TRUE(o.sql && o.nonSql && o.data && o.feedback && o.error);
    EXPECT_EQ(40, script.ColWidth());
}

TEST_F(ScriptTest, WritesCommandsRowsAndFeedback) {
    const std::string out = Run("create table t(id int, name text);\n"
                                "insert into t values (1, 'один довгий'), (2, null);\n"
                                "select id, name as \"Назва\" from t order by id;\n"
                                "set colwidth 4\n"
                                "select id from t where id > 1;\n"
                                "select id from t where id > 5;\n"
                                "update t set id = id + 1 where id = 1;\n"
                                "delete from t;\n"
                                "do $$ begin perform 1; end $$;\n"
                                "commit;\n"
                                "grant select on t to public;\n"
                                "drop table t;\n");
    EXPECT_TRUE(ok);
    const std::string wide(40, '-');
    EXPECT_EQ("create table t(id int, name text)\n"
              "Table created.\n"
              "insert into t values (1, 'один довгий'), (2, null)\n"
              "2 rows created.\n"
              "select id, name as \"Назва\" from t order by id\n"
              "id" +
                  std::string(39, ' ') + "Назва\n" + wide + " " + wide +
                  "\n"
                  "1" +
                  std::string(40, ' ') +
                  "один довгий\n"
                  "2\n"
                  "2 rows selected.\n"
                  "set colwidth 4\n"
                  "select id from t where id > 1\n"
                  "id\n"
                  "----\n"
                  "2\n"
                  "1 row selected.\n"
                  "select id from t where id > 5\n"
                  "no rows selected\n"
                  "update t set id = id + 1 where id = 1\n"
                  "1 row updated.\n"
                  "delete from t\n"
                  "2 rows deleted.\n"
                  "do $$ begin perform 1; end $$\n"
                  "Anonymous block completed.\n"
                  "commit\n"
                  "Commit complete.\n"
                  "grant select on t to public\n"
                  "Grant succeeded.\n"
                  "drop table t\n"
                  "Table dropped.\n",
              out);
    EXPECT_TRUE(events.empty());
}

TEST_F(ScriptTest, CutsColumnsToTheirWidthByCharacters) {
    script.SetColWidth(3);
    const std::string out = Run("select 'Україна' as країна, 'ab' as b;");
    EXPECT_EQ("select 'Україна' as країна, 'ab' as b\nкра b\n--- ---\nУкр ab\n1 row selected.\n",
              out);
}

struct OwnCase {
    const char* name;
    const char* script;
    std::string output;
    friend void PrintTo(const OwnCase& c, std::ostream* os) { *os << c.name; }
};

class OwnCommandTest : public ScriptTest, public ::testing::WithParamInterface<OwnCase> {};

TEST_P(OwnCommandTest, WritesWhatTheCommandSays) {
    EXPECT_EQ(GetParam().output, Run(GetParam().script));
    EXPECT_TRUE(ok);
}

const OwnCase kOwnCases[] = {
    {"remark and prompt", "REM nothing; here\nprompt Hello; &world\nPRO",
     "REM nothing; here\nprompt Hello; &world\nHello; &world\nPRO\n\n"},
    {"define and substitute",
     "define tab = 'my_t'\ndefine n = 7\ncreate table &tab (v int);\ninsert into &&tab. values "
     "(&n.0);\n"
     "select v from &tab;",
     "define tab = 'my_t'\ndefine n = 7\ncreate table my_t (v int)\nTable created.\n"
     "insert into my_t values (70)\n1 row created.\nselect v from my_t\nv\n" +
         std::string(40, '-') + "\n70\n1 row selected.\n"},
    {"define shows and lists", "def a = \"say \"\"hi\"\"\"\ndefine a\ndefine b\nDEFINE",
     "def a = \"say \"\"hi\"\"\"\ndefine a\nDEFINE A = \"say \"hi\"\" (CHAR)\ndefine b\n"
     "symbol B is undefined\nDEFINE\nDEFINE A = \"say \"hi\"\" (CHAR)\n"},
    {"undefined and undefine leave the text", "define a = 1\nundefine a\nselect '&a' as v;",
     "define a = 1\nundefine a\nselect '&a' as v\nv\n" + std::string(40, '-') +
         "\n&a\n1 row selected.\n"},
    {"scan off", "define a = 1\nset scan off\nselect '&a' as v;\nset scan on\nprompt &a",
     "define a = 1\nset scan off\nselect '&a' as v\nv\n" + std::string(40, '-') +
         "\n&a\n1 row selected.\nset scan on\nprompt 1\n1\n"},
    {"echo and feedback off",
     "set echo off\ncreate table t(v int);\nset feedback off\ninsert into t values (1);\n"
     "prompt done\nset echo on\nselect 1 as v;",
     "set echo off\nTable created.\ndone\nselect 1 as v\nv\n" + std::string(40, '-') + "\n1\n"},
    {"termout off", "set termout off\nprompt hidden\nselect 1;\nset termout on\nprompt shown",
     "set termout off\nprompt shown\nshown\n"},
    {"pause goes on", "pause Press Enter\nselect 1 as v;",
     "pause Press Enter\nPress Enter\nselect 1 as v\nv\n" + std::string(40, '-') +
         "\n1\n1 row selected.\n"},
    {"exit stops", "prompt a\nexit\nprompt b", "prompt a\na\nexit\n"},
    {"quit stops", "quit;\nprompt b", "quit\n"},
    {"ignored display settings", "set serveroutput on size 10000\nset verify off\nselect 1 as v;",
     "set serveroutput on size 10000\nset verify off\nselect 1 as v\nv\n" + std::string(40, '-') +
         "\n1\n1 row selected.\n"},
    {"server settings go to the server", "set search_path to public;\nshow search_path;",
     "set search_path to public\nSet succeeded.\nshow search_path\nsearch_path\n" +
         std::string(40, '-') + "\npublic\nShow succeeded.\n"},
};

INSTANTIATE_TEST_SUITE_P(Script, OwnCommandTest, ::testing::ValuesIn(kOwnCases), CaseName());

TEST_F(ScriptTest, BadOwnCommandIsAFailure) {
    const std::string out = Run("set echo maybe\nset colwidth x\ndefine = 3\nselect 1 as v;");
    EXPECT_FALSE(ok);
    ASSERT_EQ(3u, events.size());
    EXPECT_NE(std::string::npos, out.find("SET ECHO: ON or OFF is expected"));
    EXPECT_NE(std::string::npos, out.find("SET COLWIDTH: a number is expected"));
    EXPECT_NE(std::string::npos, out.find("1 row selected."));
}

// A command of another client's dialect is not glued to the statement after it.
TEST_F(ScriptTest, ABackslashCommandIsAnUnknownCommandAndTheNextStatementRuns) {
    const std::string out = Run("create table t(id int);\n"
                                "\\set x 1\n"
                                "insert into t values (1);\n");
    EXPECT_FALSE(ok);
    ASSERT_EQ(1u, events.size());
    EXPECT_TRUE(events[0].output.ends_with(
        "\\set x 1\r\nunknown command \"\\set x 1\" - rest of line ignored.\r\n"))
        << events[0].output;
    EXPECT_NE(std::string::npos, out.find("insert into t values (1)\n1 row created.\n")) << out;
    session.Commit();
    EXPECT_EQ("1", Count("t"));
}

TEST_F(ScriptTest, FailingCommandsAreRolledBackOnEachAndReportedAfterTheirMessage) {
    const std::string out = Run("create table t(id int primary key);\n"
                                "insert into t values (1);\n"
                                "insert into t values (1);\n"
                                "insert into t values (2);\n"
                                "select 1/0;\n"
                                "insert into t values (3);\n");
    EXPECT_FALSE(ok);
    ASSERT_EQ(2u, events.size());
    EXPECT_EQ("23505", events[0].sqlState);
    EXPECT_EQ("22012", events[1].sqlState);
    // Each event sees the output up to and including its own message, nothing after it.
    EXPECT_TRUE(events[0].output.ends_with("DETAIL:  Key (id)=(1) already exists.\r\n"))
        << events[0].output;
    EXPECT_TRUE(events[1].output.ends_with("ERROR:  division by zero\r\n")) << events[1].output;
    EXPECT_NE(std::string::npos, events[0].output.find("ERROR:  duplicate key value"));
    EXPECT_EQ(std::string::npos, events[0].output.find("values (2)"));
    EXPECT_NE(std::string::npos, events[1].output.find("ERROR:  division by zero"));
    EXPECT_EQ(std::string::npos, events[1].output.find("values (3)"));
    session.Commit();
    EXPECT_EQ("3", Count("t"));
    EXPECT_NE(std::string::npos, out.find("insert into t values (3)\n1 row created.\n"));
}

// A stop from outside (a signal): the statement in progress is cancelled and nothing after it
// runs; once asked, not even the next command starts.
TEST_F(ScriptTest, AnInterruptEndsTheScriptAtTheStatementInProgress) {
    std::atomic<bool> stop{false};
    script.SetInterrupt([&] { return stop.load(); });
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        stop = true;
        session.BreakExecution();
    });
    Run("create table t(id int);\nselect pg_sleep(30);\ninsert into t values (1);\n");
    stopper.join();
    EXPECT_FALSE(ok);
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ("57014", events[0].sqlState);

    events.clear();
    Run("insert into t values (2);\n");
    EXPECT_FALSE(ok);
    EXPECT_TRUE(events.empty());
    session.Commit();
    EXPECT_EQ("0", Count("t"));
}

TEST_F(ScriptTest, ManyPipelinedStatementsStayIsolated) {
    std::string text = "create table t(id int primary key);\n";
    for (int i = 0; i < 1000; ++i)
        text += "insert into t values (" + std::to_string(i % 100 == 99 ? 0 : i) + ");\n";
    script.OutputOptions() = {false, false, false, false, false};
    Run(text);
    EXPECT_FALSE(ok);
    EXPECT_EQ(10u, events.size());
    session.Commit();
    EXPECT_EQ("990", Count("t"));
}

TEST_F(ScriptTest, ExitOnErrorStopsAtTheFirstFailure) {
    std::string text = "create table t(id int primary key);\nset exitonerror on\n";
    for (int i = 0; i < 50; ++i)
        text += "insert into t values (" + std::to_string(i == 20 ? 0 : i) + ");\n";
    text += "prompt never\n";
    const std::string out = Run(text);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(script.ExitOnError());
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(std::string::npos, out.find("never"));
    EXPECT_EQ(std::string::npos, out.find("values (21)"));
    session.Commit();
    EXPECT_EQ("20", Count("t"));
}

TEST_F(ScriptTest, RunsFunctionsBlocksAndNotices) {
    const std::string out =
        Run("create or replace function add1(v int) returns int as $body$\n"
            "begin\n  return v + 1;\nend;\n$body$ language plpgsql;\n"
            "do $$\nbegin\n  raise notice 'from the block: %', add1(41);\nend\n$$\n/\n"
            "select add1(1) as r\n/\n");
    EXPECT_TRUE(ok) << out;
    EXPECT_NE(std::string::npos, out.find("Function created.\n"));
    EXPECT_NE(std::string::npos,
              out.find("end\n$$\nNOTICE:  from the block: 42\nAnonymous block completed.\n"));
    EXPECT_NE(std::string::npos, out.find("\n2\n1 row selected.\n"));
}

TEST_F(ScriptTest, FunctionBodyWithErrorsIsNotCreated) {
    // The server checks a body when the function is created: a faulty one is a failure.
    const std::string out =
        Run("create function bad() returns int as $$ begin retrun 1; end $$ language plpgsql;");
    EXPECT_FALSE(ok);
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ("42601", events[0].sqlState);
    EXPECT_EQ("0", *db.Admin().Scalar("select count(*) from pg_proc where proname = 'bad'"));
}

TEST_F(ScriptTest, StatementsRefusedInATransactionRunAfterACommit) {
    Run("create table t(id int);\ninsert into t values (1);\nvacuum t;\n"
        "create index concurrently t_id on t(id);\ninsert into t values (2);\n");
    EXPECT_TRUE(ok);
    EXPECT_EQ("1", Count("t")); // committed before the vacuum; the second insert waits
    session.Rollback();
    EXPECT_EQ("1", Count("t"));
    EXPECT_EQ("1", *db.Admin().Scalar("select count(*) from pg_indexes where indexname = 't_id'"));
}

TEST_F(ScriptTest, AutoCommitCommitsEachCommand) {
    script.SetAutoCommit(true);
    Run("create table t(id int primary key);\ninsert into t values (1);\ninsert into t values "
        "(1);\n"
        "insert into t values (2);\n");
    EXPECT_FALSE(ok);
    EXPECT_EQ(1u, events.size());
    session.Rollback();
    EXPECT_EQ("2", Count("t"));
}

TEST_F(ScriptTest, ConnectAndDisconnect) {
    const std::string other = db.CreateRole("Other-Secret-1");
    const std::string out = Run("create table t(id int);\ninsert into t values (1);\n"
                                "connect " +
                                other +
                                "/Other-Secret-1\n"
                                "select current_user as u;\n"
                                "conn " +
                                db.User() + "/" + db.Password() +
                                "\n"
                                "select current_user as u;\n"
                                "disconnect\n"
                                "select 1;\n"
                                "prompt never\n");
    EXPECT_FALSE(ok);
    EXPECT_EQ(std::string::npos, out.find("Other-Secret-1")) << out;
    EXPECT_EQ(std::string::npos, out.find(db.Password())) << out;
    EXPECT_NE(std::string::npos, out.find("connect " + other + "/********\n"));
    EXPECT_NE(std::string::npos, out.find("\n" + other + "\n1 row selected."));
    EXPECT_NE(std::string::npos, out.find("\n" + db.User() + "\n1 row selected."));
    EXPECT_FALSE(session.Connected());
    // A lost session ends the script after its one failure.
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(std::string::npos, out.find("never"));
    EXPECT_EQ("1", Count("t")); // committed by the reconnect
}

TEST_F(ScriptTest, CommandSpanningLinesItemsIsJoined) {
    script.Lines() = {"select 1", "+ 2 as v;", "prompt x"};
    ASSERT_TRUE(script.Execute());
    EXPECT_EQ("select 1\r\n+ 2 as v\r\nv\r\n" + std::string(40, '-') +
                  "\r\n3\r\n1 row selected.\r\nprompt x\r\nx\r\n",
              script.OutputText());
}

} // namespace

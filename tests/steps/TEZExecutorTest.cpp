#include "runner/steps/cTEZExecutor.h"

#include "platform/core/Error.h"
#include "tests/db/DbTest.h"

#include <chrono>
#include <string>

using namespace std::chrono_literals;

namespace {

const std::string kRule = "/**********************************************************/";

std::string Banner(const std::string& name) {
    return kRule + "\r\n/* " + name + " */\r\n" + kRule + "\r\n";
}

class ExecutorTest : public DbTest {
  protected:
    void SetUp() override {
        DbTest::SetUp();
        ReleaseOraScript();
        GetOraScript().SetSession(&session);
    }
    void TearDown() override { ReleaseOraScript(); }

    bool Step(TcBaseExecutor& executor, const std::string& name, const std::string& text) {
        stream.DataString = text;
        return executor.Execute({&stream, name});
    }

    TStringStream stream;
    TcScriptExecutor executor;
};

TEST(ExecutorLogsTest, AreLeftAloneBeforeTheRunnerExists) {
    ReleaseOraScript();
    std::string text = "kept";
    GetErrLogText(text);
    GetExecLogText(text);
    ClearExecLog();
    EXPECT_EQ("kept", text);
    GetOraScript();
    GetErrLogText(text);
    EXPECT_EQ("", text);
    ReleaseOraScript();
}

TEST_F(ExecutorTest, ThreeCommandsWithTheSecondFailing) {
    EXPECT_FALSE(Step(executor, "Upd1.0.0.4\\010_a.sql",
                      "create table t(id int);\nselect 1/0;\ninsert into t values (1);\n"));
    const std::string head = Banner("Upd1.0.0.4\\010_a.sql") +
                             "create table t(id int)\r\nTable created.\r\n"
                             "select 1/0\r\nERROR:  division by zero\r\n";
    TcOraScript& script = GetOraScript();
    ASSERT_EQ(1u, script.ErrLog.size());
    EXPECT_EQ(head, script.ErrLog[0]);
    ASSERT_EQ(2u, script.ExecLog.size());
    EXPECT_EQ(head + "insert into t values (1)\r\n1 row created.\r\n", script.ExecLog[0]);
    EXPECT_EQ("Час виконання < 1 хвилини\r\n", script.ExecLog[1]);
    std::string text;
    GetExecLogText(text);
    EXPECT_EQ(script.ExecLog[0] + "\r\n" + script.ExecLog[1] + "\r\n", text);
    ClearExecLog();
    GetExecLogText(text);
    EXPECT_EQ("", text);
    session.Commit();
    EXPECT_EQ("1", Count("t"));
}

TEST_F(ExecutorTest, EveryFailureAddsTheOutputSoFar) {
    EXPECT_FALSE(Step(executor, "a.sql", "select 1/0;\nselect 2 as v;\nselect * from missing;\n"));
    const auto& log = GetOraScript().ErrLog;
    ASSERT_EQ(2u, log.size());
    EXPECT_EQ(Banner("a.sql") + "select 1/0\r\nERROR:  division by zero\r\n", log[0]);
    EXPECT_TRUE(log[1].starts_with(log[0] + "select 2 as v\r\n")) << log[1];
    EXPECT_NE(std::string::npos, log[1].find("ERROR:  relation \"missing\" does not exist"));
    std::string text;
    GetErrLogText(text);
    EXPECT_EQ(log[0] + "\r\n" + log[1] + "\r\n", text);
    // A good step adds nothing to ErrLog; the log is never cleared during a run.
    EXPECT_TRUE(Step(executor, "b.sql", "select 1;"));
    EXPECT_EQ(2u, log.size());
}

TEST_F(ExecutorTest, ErrorItemsOfALongStepKeepTheBannerAndTheTail) {
    std::string text = "select 1/0;\n";
    for (int i = 0; i < 2000; ++i)
        text += "select " + std::to_string(i) + " as v;\n";
    text += "select * from missing;\n";
    EXPECT_FALSE(Step(executor, "long.sql", text));
    const auto& log = GetOraScript().ErrLog;
    ASSERT_EQ(2u, log.size());
    EXPECT_EQ(Banner("long.sql") + "select 1/0\r\nERROR:  division by zero\r\n", log[0]);
    EXPECT_TRUE(log[1].starts_with(Banner("long.sql") + "...\r\n")) << log[1].substr(0, 300);
    EXPECT_LE(log[1].size(), TcOraScript::kErrLogItemLimit + Banner("long.sql").size() + 5);
    EXPECT_NE(std::string::npos, log[1].find("select 1999 as v\r\n"));
    EXPECT_NE(std::string::npos, log[1].find("ERROR:  relation \"missing\" does not exist"));
    // The execution log keeps the whole output.
    EXPECT_NE(std::string::npos, GetOraScript().ExecLog[0].find("select 0 as v\r\n"));
}

TEST_F(ExecutorTest, ExitOnErrorStaysOnForLaterSteps) {
    EXPECT_TRUE(Step(executor, "1.sql", "set exitonerror on\n"));
    TcScriptExecutor another;
    EXPECT_FALSE(Step(another, "2.sql", "select 1/0;\ncreate table t(id int);\n"));
    EXPECT_EQ(std::string::npos, GetOraScript().ExecLog[2].find("create table"));
    EXPECT_EQ("0", *db.Admin().Scalar("select count(*) from pg_tables where tablename = 't'"));
}

TEST_F(ExecutorTest, OtherStreamsAreNotRun) {
    TMemoryStream bytes{"select 1/0;"};
    EXPECT_TRUE(executor.Execute({&bytes, "x.bfb"}));
    EXPECT_TRUE(executor.Execute({std::monostate{}, "y"}));
    TcOraScript& script = GetOraScript();
    EXPECT_TRUE(script.ErrLog.empty());
    EXPECT_TRUE(script.ExecLog.empty());
    ASSERT_EQ(1u, script.Lines().size());
    EXPECT_EQ(Banner("y").substr(0, Banner("y").size() - 2), script.Lines()[0]);
    EXPECT_EQ("y", executor.Params.FileName);
}

TEST_F(ExecutorTest, CodePage1251ScriptsAreReadAsSuch) {
    EXPECT_TRUE(Step(executor, "c.sql", "select '\xCF\xF0\xE8\xE2\xB3\xF2' as v;"));
    EXPECT_NE(std::string::npos, GetOraScript().ExecLog[0].find("\r\nПривіт\r\n"));
}

// Valid UTF-8 but for one 1251 dash: read as 1251 it would store every Cyrillic text garbled.
TEST_F(ExecutorTest, AScriptMixingUtf8And1251IsAFailedStepThatRunsNothing) {
    EXPECT_FALSE(Step(executor, "Upd1.0.0.2\\010_mix.sql",
                      "create table t (v text);\n-- Ціни \x96 нові\n"
                      "insert into t values ('Ціна');\n"));
    const std::string error = "Файл \"Upd1.0.0.2\\010_mix.sql\" змішує кодування UTF-8 і 1251: "
                              "байт 0x96 зі зміщенням 37 не є UTF-8. Скрипт не виконано.";
    const std::string output = Banner("Upd1.0.0.2\\010_mix.sql") + error + "\r\n";
    EXPECT_EQ(GetOraScript().ErrLog, std::vector<std::string>{output});
    EXPECT_EQ(GetOraScript().ExecLog, std::vector<std::string>{output});
    EXPECT_THROW(session.Execute("select count(*) from t"), pr::Error);
}

TEST_F(ExecutorTest, AnExceptionStillLogsTheStep) {
    GetOraScript().SetSession(nullptr);
    EXPECT_THROW(Step(executor, "d.sql", "select 1;"), pr::Error);
    ASSERT_EQ(2u, GetOraScript().ExecLog.size());
    EXPECT_EQ("", GetOraScript().ExecLog[0]); // nothing ran
    EXPECT_EQ("Час виконання < 1 хвилини\r\n", GetOraScript().ExecLog[1]);
}

TEST_F(ExecutorTest, TimesTheScriptWithTheClock) {
    TTimeOfDay now = 10h;
    executor.SetClock([&] {
        const TTimeOfDay t = now;
        now += 61s;
        return t;
    });
    Step(executor, "e.sql", "select 1;");
    EXPECT_EQ(TTimeOfDay(10h), executor.StartTime);
    EXPECT_EQ(TTimeOfDay(10h + 61s), executor.EndTime);
    EXPECT_EQ("Час виконання: 0:01:01\r\n", GetOraScript().ExecLog[1]);
}

struct ElapsedCase {
    TTimeOfDay start, end;
    const char* text;
    friend void PrintTo(const ElapsedCase& c, std::ostream* os) {
        *os << c.start.count() << "ms to " << c.end.count() << "ms";
    }
};

class ElapsedTest : public ::testing::TestWithParam<ElapsedCase> {};

TEST_P(ElapsedTest, Line) {
    TcScriptExecutor executor;
    executor.StartTime = GetParam().start;
    executor.EndTime = GetParam().end;
    std::string text;
    executor.GetElapsedText(text);
    EXPECT_EQ(GetParam().text, text);
}

INSTANTIATE_TEST_SUITE_P(
    Executor, ElapsedTest,
    ::testing::Values(ElapsedCase{0ms, 0ms, "Час виконання < 1 хвилини\r\n"},
                      ElapsedCase{10h, 10h + 59s, "Час виконання < 1 хвилини\r\n"},
                      ElapsedCase{10h, 10h + 59615ms, "Час виконання < 1 хвилини\r\n"},
                      ElapsedCase{10h, 10h + 59616ms, "Час виконання: 0:00:59\r\n"},
                      ElapsedCase{10h, 10h + 60s, "Час виконання: 0:01:00\r\n"},
                      ElapsedCase{1h, 3h + 25min + 7s, "Час виконання: 2:25:07\r\n"},
                      // Past midnight the step is still measured by what it took.
                      ElapsedCase{23h + 59min + 50s, 20s, "Час виконання < 1 хвилини\r\n"},
                      ElapsedCase{23h + 55min, 5min, "Час виконання: 0:10:00\r\n"}));

TEST_F(ExecutorTest, CommitKeepsTheWorkAndSaysSo) {
    Step(executor, "f.sql", "create table t(id int);\ninsert into t values (1);");
    executor.Commit();
    EXPECT_EQ("1", Count("t"));
    EXPECT_EQ("Модифікація успішно виконана", GetOraScript().ExecLog.back());
}

TEST_F(ExecutorTest, RollbackUndoesTheOpenWorkAndRecordsTheMessage) {
    db.Admin().Exec("create table t(id int); grant all on t to " + db.User());
    Step(executor, "g.sql", "insert into t values (1);");
    executor.Rollback("Модифікація пройшла з помилками ");
    EXPECT_EQ("0", Count("t"));
    EXPECT_EQ("Модифікація пройшла з помилками ", GetOraScript().ErrLog.back());
    // With the connection gone there is nothing to roll back; the message is still kept.
    session.Disconnect();
    executor.Rollback("Модифікація припинена користувачем");
    EXPECT_EQ("Модифікація припинена користувачем", GetOraScript().ErrLog.back());
}

TEST(ExecutorFactoryTest, InitializeAfterConstructionFinalizeBeforeDestruction) {
    static std::string calls;
    struct Probe : TcBaseExecutor {
        Probe() { calls += "c"; }
        ~Probe() override { calls += "d"; }
        void Initialize() override { calls += "i"; }
        void Finalize() noexcept override { calls += "f"; }
    };
    calls.clear();
    CreateExecutor<Probe>().reset();
    EXPECT_EQ("cifd", calls);
}

} // namespace

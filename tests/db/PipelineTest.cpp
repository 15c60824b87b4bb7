/*
 * Drives a database Pipeline against a table whose inserts each draw from a sequence. The
 * sequence's last value counts the statements that actually executed, failed ones included, and
 * the table shows which ones took effect. The tests send statements, collect Outcomes with Receive
 * in send order, and compare failure flags, SQLSTATEs and command tags with the committed rows and
 * that count. They cover single statements, transaction-control statements, units sent with
 * SendUnit, reusable prepared statements and per-statement notices.
 */
#include "tests/db/DbTest.h"

#include "platform/db/Pipeline.h"

#include <string>
#include <vector>

using pr::db::Outcome;
using pr::db::Pipeline;

namespace {

// Each statement draws from a sequence, which no rollback gives back: its last value counts
// how often statements were executed, including failed ones.
class PipelineTest : public DbTest {
  protected:
    // Sequence and table are committed at once, so the later session.Rollback calls in the tests
    // undo only rows, not these objects.
    void SetUp() override {
        DbTest::SetUp();
        session.Execute("create sequence runs");
        // The check on i makes any row with a negative i fail with SQLSTATE 23514, which is how
        // Failing produces its error.
        session.Execute("create table log (i int primary key check (i >= 0), run bigint)");
        session.Commit();
    }

    static std::string Insert(int i) {
        // The run column keeps the sequence value drawn at insert time, so increasing i with
        // increasing run shows execution order.
        return "insert into log values (" + std::to_string(i) + ", nextval('runs'))";
    }
    // Draws from the sequence, then breaks the check constraint.
    static std::string Failing() { return "insert into log values (-1, nextval('runs'))"; }

    // last_value is the most recent value drawn, so after N draws from the fresh sequence it reads
    // N, whatever was rolled back.
    std::string Runs() { return *db.Admin().Scalar("select last_value from runs"); }
};

// Parameterised on the size passed as Pipeline's second constructor argument; the suite runs with
// 1, 5 and 256.
class PipelineWindow : public PipelineTest, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(PipelineWindow, EveryStatementRunsOnceInOrderAndFailuresAreRolledBack) {
    // Worked count: i % 7 == 3 picks 86 indices and i % 50 == 49 picks 12, two of them shared (199
    // and 549); index 0 is replaced as well. So 97 statements fail, 503 insert rows, and the
    // sequence still ends at 600.
    const int total = 600;
    std::vector<std::string> sql;
    for (int i = 0; i < total; ++i)
        sql.push_back(i % 7 == 3 || i % 50 == 49 ? Failing() : Insert(i));
    sql[0] = Failing(); // fails first, in the same batch as the transaction's BEGIN

    Pipeline pipeline(session, GetParam());
    std::vector<Outcome> outcomes;
    // Receives while Full reports true before each Send, and appends outcomes in send order, which
    // the per-index checks below rely on.
    for (const auto& s : sql) {
        while (pipeline.Full())
            outcomes.push_back(pipeline.Receive());
        pipeline.Send(s);
    }
    // Collects the answers still outstanding after the last Send.
    while (pipeline.InFlight() > 0)
        outcomes.push_back(pipeline.Receive());

    ASSERT_EQ(sql.size(), outcomes.size());
    int good = 0;
    for (int i = 0; i < total; ++i) {
        // Failing returns the same text each time, so string equality finds the failing indices.
        const bool fails = sql[i] == Failing();
        ASSERT_EQ(fails, outcomes[i].Failed()) << i;
        if (fails) {
            EXPECT_EQ("23514", outcomes[i].error->SqlState());
            EXPECT_EQ(Failing(), outcomes[i].error->Statement());
        } else {
            EXPECT_EQ("INSERT 0 1", outcomes[i].result.CommandTag());
            ++good;
        }
    }
    // Commits so Count, which the tests expect to miss uncommitted rows, sees the 503 good
    // inserts.
    session.Commit();
    EXPECT_EQ(std::to_string(good), Count("log"));
    // Each statement ran exactly once: a skipped or repeated one would move the sequence away from
    // 600.
    EXPECT_EQ(std::to_string(total), Runs());
    // Statements ran in the order they were sent.
    EXPECT_EQ("0", *db.Admin().Scalar("select count(*) from (select run < lag(run) over "
                                      "(order by i) as back from log) x where back"));
}

INSTANTIATE_TEST_SUITE_P(Windows, PipelineWindow, ::testing::Values(1, 5, 256));

TEST_F(PipelineTest, NothingAfterAReceivedFailureRunsWhenTheCallerStops) {
    {
        // With a window of 64, all 32 statements are sent before any answer is read.
        Pipeline pipeline(session, 64);
        for (int i = 0; i < 10; ++i)
            pipeline.Send(Insert(i));
        pipeline.Send(Failing());
        for (int i = 10; i < 20; ++i)
            pipeline.Send(Insert(i));
        pipeline.Send("commit");
        for (int i = 20; i < 30; ++i)
            pipeline.Send(Insert(i));
        // Ten inserts succeed and the eleventh outcome is the check failure, leaving 10 inserts,
        // the commit and 10 more inserts, 21 in all, unanswered.
        for (int i = 0; i < 10; ++i)
            EXPECT_FALSE(pipeline.Receive().Failed());
        EXPECT_TRUE(pipeline.Receive().Failed());
        EXPECT_EQ(21u, pipeline.InFlight());
    }                             // the caller stops here
    EXPECT_EQ("0", Count("log")); // the commit after the failure did not run
    // Eleven draws: the ten inserts and the failing one. None of the 20 unanswered inserts, each
    // of which would draw, executed.
    EXPECT_EQ("11", Runs());
    session.Commit();
    // The first ten rows stayed in the session's open transaction after the pipeline was
    // destroyed, and the failure undid only itself.
    EXPECT_EQ("10", Count("log"));
}

TEST_F(PipelineTest, TransactionStatementsAndStatementsRunOnTheirOwnKeepTheirPlace) {
    // Mixes vacuum, which cannot run inside a transaction block, and explicit commit and rollback
    // with inserts and failures. Seven of the eleven statements draw from the sequence.
    const std::vector<std::string> sql = {Insert(1),  Failing(), "vacuum log",
                                          Insert(2),  "commit",  Insert(3),
                                          "rollback", Insert(4), "select i from log order by i",
                                          Failing(),  Insert(5)};
    Pipeline pipeline(session);
    for (const auto& s : sql)
        pipeline.Send(s);
    std::vector<std::string> tags;
    std::vector<Outcome> outcomes;
    while (pipeline.InFlight() > 0) {
        outcomes.push_back(pipeline.Receive());
        tags.push_back(outcomes.back().Failed() ? "error" : outcomes.back().result.CommandTag());
    }
    EXPECT_EQ((std::vector<std::string>{"INSERT 0 1", "error", "VACUUM", "INSERT 0 1", "COMMIT",
                                        "INSERT 0 1", "ROLLBACK", "INSERT 0 1", "SELECT 3", "error",
                                        "INSERT 0 1"}),
              tags);
    // At the select, rows 1 and 2 are committed, row 3 was undone by the rollback and row 4 is
    // pending, so SELECT 3 returns 1, 2 and 4.
    const auto& rows = outcomes[8].result;
    EXPECT_EQ("1", rows.Text(0, 0));
    EXPECT_EQ("4", rows.Text(2, 0));
    // Undoes the pending Insert(4) and Insert(5), leaving the committed 1 and 2.
    session.Rollback();
    EXPECT_EQ("1,2", *db.Admin().Scalar("select string_agg(i::text, ',' order by i) from log"));
    EXPECT_EQ("7", Runs());
}

TEST_F(PipelineTest, AUnitTakesEffectWholeOrNotAtAll) {
    std::vector<std::string> tags;
    {
        Pipeline pipeline(session);
        pipeline.Send(Insert(1));
        pipeline.SendUnit({{Insert(2), {}}, {Insert(3), {}}});
        // Insert(4) is answered as a success before its unit fails, so a success inside a unit is
        // not final until the unit ends.
        pipeline.SendUnit({{Insert(4), {}}, {Failing(), {}}, {Insert(5), {}}});
        while (pipeline.InFlight() > 0) {
            const Outcome out = pipeline.Receive();
            tags.push_back(out.Failed() ? out.error->SqlState() : out.result.CommandTag());
            if (out.Failed())
                break; // a caller stops at the failure
        }
    }
    // The failure undid its unit, the statement before it too; the one after it never ran.
    EXPECT_EQ(tags, (std::vector<std::string>{"INSERT 0 1", "INSERT 0 1", "INSERT 0 1",
                                              "INSERT 0 1", "23514"}));
    // Commit keeps Insert(1) and the first unit. The sequence at 5 counts Insert(1) to Insert(4)
    // plus the failure, so Insert(5) never executed.
    session.Commit();
    EXPECT_EQ("1,2,3", *db.Admin().Scalar("select string_agg(i::text, ',' order by i) from log"));
    EXPECT_EQ("5", Runs());

    Pipeline pipeline(session);
    // Here the caller reads past the failure, and the unit's remaining statement still gets a
    // failed outcome of its own.
    pipeline.SendUnit({{Failing(), {}}, {Insert(6), {}}});
    EXPECT_TRUE(pipeline.Receive().Failed());
    const Outcome rest = pipeline.Receive(); // answered, never run
    ASSERT_TRUE(rest.Failed());
    EXPECT_EQ(std::string(rest.error->what()), "not run: an earlier statement of its unit failed");
}

TEST_F(PipelineTest, StatementsForReuseArePreparedOnceAndOutliveRollbacks) {
    const auto insert = [](int i, bool reuse) {
        // The third field asks for reuse; $1 takes the parameter pushed below.
        pr::db::Statement st{"insert into log values ($1, nextval('runs'))", {}, reuse};
        st.params.push_back({std::to_string(i)});
        return st;
    };
    // The rollback removes row 1, but the statement prepared for it stays usable, as the single
    // entry in pg_prepared_statements at the end shows.
    session.Execute(insert(1, true));
    session.Rollback();
    session.Execute(insert(2, true));
    // A failure while executing does not stop the same prepared statement from serving insert(3).
    EXPECT_THROW(session.Execute(insert(-1, true)), pr::db::Error); // fails as it executes
    session.Execute(insert(3, true));
    session.Execute(insert(4, false));
    // A statement the server refuses to prepare fails like any other, and does again.
    pr::db::Statement broken{"insert into no_such_table values ($1)", {{"1"}}, true};
    EXPECT_THROW(session.Execute(broken), pr::db::Error);
    EXPECT_THROW(session.Execute(broken), pr::db::Error);
    session.Commit();
    EXPECT_EQ("2,3,4", *db.Admin().Scalar("select string_agg(i::text, ',' order by i) from log"));
    // One server-side prepared statement remains: the reused insert shared one preparation, while
    // the reuse=false insert and the refused broken statement left none.
    EXPECT_EQ(pr::db::Value(1),
              session.Execute("select count(*) from pg_prepared_statements").Get(0, 0));
}

TEST_F(PipelineTest, EachOutcomeCarriesTheNoticesOfItsStatement) {
    Pipeline pipeline(session);
    // Notices raised by a statement are attached to that statement's Outcome, not to a later one.
    pipeline.Send("do $$ begin raise notice 'a1'; raise notice 'a2'; end $$");
    pipeline.Send("select 1");
    pipeline.Send("do $$ begin raise notice 'c1'; raise exception 'c fails'; end $$");
    pipeline.Send("do $$ begin raise warning 'd1'; end $$");
    std::vector<std::string> seen;
    while (pipeline.InFlight() > 0) {
        std::string line;
        for (const auto& n : pipeline.Receive().notices)
            line += n.message + ";";
        seen.push_back(line);
    }
    // The failing third statement keeps the notice raised before its exception, and a warning is
    // collected like a notice.
    EXPECT_EQ((std::vector<std::string>{"a1;a2;", "", "c1;", "d1;"}), seen);
}

} // namespace

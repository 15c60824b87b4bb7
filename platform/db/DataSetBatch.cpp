/*
 * Sends several data sets' reads, or all their cached changes, as one unit through
 * Pipeline::SendUnit, so the statements share one savepoint and one round trip. Both functions
 * first build the full list of statements, then read the replies in that same order. They touch
 * the data sets only after every reply has arrived: ReadDataSets hands each its rows with
 * TakeRows, and ApplyUpdates marks rows with MarkApplied.
 */
#include "platform/db/DataSetBatch.h"

#include "platform/db/DataSet.h"
#include "platform/db/Pipeline.h"
#include "platform/db/Session.h"

#include <optional>

namespace pr::db {
namespace {

struct Sent {
    DataSet* dataSet = nullptr;
    std::size_t row = 0;
    bool byIdentity = false;
    bool lastOfRow = false;
};

} // namespace

void ReadDataSets(Session& session, const std::vector<DataSetRead>& reads,
                  std::vector<Statement> before) {
    struct Planned {
        DataSet* dataSet;
        std::optional<Statement> statement;
        const std::vector<std::string>* keys;
    };
    // Static, so the pointer stored in Planned stays valid; a data set read without keys gets this
    // empty list.
    static const std::vector<std::string> kNoKeys;
    std::vector<Planned> statements;
    for (const DataSetRead& read : reads) {
        statements.push_back({read.dataSet, read.dataSet->OpenStatement(), &kNoKeys});
        if (!read.keys.empty())
            statements.push_back(
                {read.dataSet, read.dataSet->FetchStatement(read.keys), &read.keys});
    }
    std::vector<Result> results;
    {
        // Reads change nothing: one savepoint serves them all.
        std::vector<Statement> unit = std::move(before);
        // The caller's leading statements answer first; their replies are checked for errors and
        // otherwise dropped.
        const std::size_t leading = unit.size();
        for (Planned& planned : statements)
            if (planned.statement)
                unit.push_back(std::move(*planned.statement));
        Pipeline pipeline(session);
        pipeline.SendUnit(std::move(unit));
        for (std::size_t i = 0; i < leading; ++i)
            if (Outcome out = pipeline.Receive(); out.error)
                throw *out.error;
        for (const Planned& planned : statements)
            if (planned.statement) {
                Outcome out = pipeline.Receive();
                if (out.error)
                    throw *out.error;
                results.push_back(std::move(out.result));
            }
    }
    // Results hold one entry per planned statement that exists, in plan order, so advancing only
    // where a statement exists keeps the iterator in step; a plan without a statement gets an
    // empty Result.
    auto result = results.begin();
    for (const Planned& planned : statements) {
        if (planned.statement)
            planned.dataSet->TakeRows(*result++, *planned.keys);
        else
            planned.dataSet->TakeRows(Result(), *planned.keys);
    }
}

void ApplyUpdates(Session& session, const std::vector<DataSet*>& dataSets) {
    std::vector<Statement> statements;
    std::vector<Sent> sent;
    std::vector<std::pair<DataSet*, std::size_t>> unchanged; // nothing to send for them
    // Every statement is built before anything is sent, so a failure in CheckBrowseMode or
    // ChangeStatements leaves the server untouched.
    for (DataSet* dataSet : dataSets) {
        dataSet->CheckBrowseMode();
        for (const std::size_t row : dataSet->PendingRows()) {
            std::vector<RowStatement> rowStatements = dataSet->ChangeStatements(row);
            if (rowStatements.empty())
                unchanged.emplace_back(dataSet, row);
            for (std::size_t i = 0; i < rowStatements.size(); ++i) {
                sent.push_back(
                    {dataSet, row, rowStatements[i].byIdentity, i + 1 == rowStatements.size()});
                statements.push_back(std::move(rowStatements[i].statement));
            }
        }
    }
    // These pointers into sent stay valid because sent is not changed after the loop above.
    std::vector<std::pair<const Sent*, Value>> applied;
    bool rowMissing = false;
    {
        Pipeline pipeline(session);
        pipeline.SendUnit(std::move(statements));
        // A missing row does not stop this loop: every reply of the unit is read before anything
        // is thrown, and the unit's changes stay in place.
        for (const Sent& s : sent) {
            Outcome out = pipeline.Receive();
            if (out.error)
                throw *out.error; // the unit has undone itself; the pipeline drops the rest
            Value identity;
            if (s.byIdentity && out.result.Rows() == 0)
                rowMissing = true;
            else if (s.byIdentity)
                identity = out.result.Get(0, 0);
            if (s.lastOfRow)
                applied.emplace_back(&s, std::move(identity));
        }
    }
    if (rowMissing)
        throw Error("the row to update is no longer in the table", "02000", ErrorKind::Other);
    for (const auto& [s, identity] : applied)
        s->dataSet->MarkApplied(s->row, identity);
    for (const auto& [dataSet, row] : unchanged)
        dataSet->MarkApplied(row, {});
}

} // namespace pr::db

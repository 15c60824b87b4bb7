/*
 * Writes the cached changes of several data sets through one Pipeline and marks the rows applied
 * only after every reply has succeeded. SendAll walks each data set's pending rows and hands their
 * statements to Batch. Batch keeps one Sent record per statement in send order, so each reply,
 * read back in that same order, is matched to its row. The first error, or an update by identity
 * that returns no row, stops sending and abandons the pipeline. ApplyUpdates then throws it before
 * any row is marked.
 */
#include "platform/db/DataSetApply.h"

#include "platform/db/DataSet.h"
#include "platform/db/Pipeline.h"
#include "platform/db/Session.h"

#include <deque>
#include <optional>

namespace pr::db {
namespace {

// One statement in flight: the row it writes, whether its reply carries the row's new identity,
// and whether it is the row's last statement, which alone records the row as applied.
struct Sent {
    DataSet* dataSet = nullptr;
    std::size_t row = 0;
    bool byIdentity = false;
    bool lastOfRow = false;
};

struct Applied {
    DataSet* dataSet;
    std::size_t row;
    Value identity;
};

// Sends and receives in step, so that no more than the pipeline's window is in flight.
class Batch {
  public:
    explicit Batch(Session& session) : pipeline_(session) {}

    bool Send(Statement statement, const Sent& sent) {
        pipeline_.Send(std::move(statement));
        sent_.push_back(sent);
        while (pipeline_.Full())
            if (!ReceiveOne())
                return false;
        return true;
    }

    bool Finish() {
        while (!sent_.empty())
            if (!ReceiveOne())
                return false;
        return true;
    }

    // The first failure; nothing sent after it has taken effect.
    std::optional<Error> failure;
    std::vector<Applied> applied;

  private:
    // Replies come back in send order, so the reply read here belongs to the front of sent_.
    bool ReceiveOne() {
        Outcome out = pipeline_.Receive();
        const Sent sent = sent_.front();
        sent_.pop_front();
        if (out.error) {
            failure = std::move(out.error);
            pipeline_.Abandon();
            return false;
        }
        Value identity;
        if (sent.byIdentity) {
            if (out.result.Rows() == 0) {
                failure = Error("the row to update is no longer in the table", "02000",
                                ErrorKind::Other);
                pipeline_.Abandon();
                return false;
            }
            identity = out.result.Get(0, 0);
        }
        if (sent.lastOfRow)
            applied.push_back({sent.dataSet, sent.row, std::move(identity)});
        return true;
    }

    Pipeline pipeline_;
    std::deque<Sent> sent_;
};

bool SendAll(Batch& batch, const std::vector<DataSet*>& dataSets) {
    for (DataSet* dataSet : dataSets) {
        dataSet->CheckBrowseMode();
        for (const std::size_t row : dataSet->PendingRows()) {
            std::vector<DataSet::RowStatement> statements = dataSet->ChangeStatements(row);
            for (std::size_t i = 0; i < statements.size(); ++i) {
                const Sent sent{dataSet, row, statements[i].byIdentity,
                                i + 1 == statements.size()};
                if (!batch.Send(std::move(statements[i].statement), sent))
                    return false;
            }
            if (statements.empty()) // nothing to send: an update that changed nothing
                batch.applied.push_back({dataSet, row, {}});
        }
    }
    return batch.Finish();
}

} // namespace

void ApplyUpdates(Session& session, const std::vector<DataSet*>& dataSets) {
    std::optional<Error> failure;
    std::vector<Applied> applied;
    {
        // The batch has its own scope, so its pipeline is destroyed before the failure is thrown
        // or any row is marked.
        Batch batch(session);
        if (!SendAll(batch, dataSets))
            failure = std::move(batch.failure);
        applied = std::move(batch.applied);
    }
    if (failure)
        throw *failure;
    for (const Applied& a : applied)
        a.dataSet->MarkApplied(a.row, a.identity);
}

} // namespace pr::db

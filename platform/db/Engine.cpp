/*
 * Runs a session's statements over one libpq connection in pipeline mode, wrapping each plain
 * statement in BEGIN when needed, a SAVEPOINT and a RELEASE so a failure undoes only that
 * statement. Callers queue statements with Send or SendUnit and read outcomes in the same order
 * with Receive. items_ holds the statements by sequence number, while expects_ lists every reply
 * still owed, tagged with its step and statement. ProcessOne matches replies to items, and a
 * failure starts a recovery of sync, rollback and sync. Barrier statements wait for all earlier
 * replies, then run alone with their own sync.
 */
#include "platform/db/Engine.h"

#include "platform/core/InternalCheck.h"

#include <libpq-fe.h>

#include <string_view>

namespace pr::db {
namespace {

// The server runs the pipeline in order, and a plain statement's savepoint is released before the
// next one is set, so one name serves every statement.
constexpr const char* kSavepoint = "SAVEPOINT pr_stmt";
constexpr const char* kRelease = "RELEASE SAVEPOINT pr_stmt";
constexpr const char* kRollbackTo = "ROLLBACK TO SAVEPOINT pr_stmt";
// Statements sent before the server is asked to flush its results.
constexpr std::size_t kFlushBatch = 32;
// Statements a connection keeps prepared at most; others go out unnamed.
constexpr std::size_t kMaxPrepared = 256;

// Strips the trailing newlines and spaces libpq leaves on its messages; a null pointer gives empty
// text.
std::string Trimmed(const char* text) {
    std::string s = text ? text : "";
    while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
        s.pop_back();
    return s;
}

// Masks each occurrence of the secret in a connection error with ***; secrets shorter than 4
// characters are left alone.
void Scrub(std::string& text, const std::string& secret) {
    if (secret.size() < 4)
        return;
    for (auto at = text.find(secret); at != std::string::npos; at = text.find(secret, at))
        text.replace(at, secret.size(), "***");
}

Error ResultError(const PGresult* r, const std::string& statement) {
    const char* state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
    const char* primary = PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY);
    std::string sqlState = state ? state : "";
    return Error(Trimmed(PQresultErrorMessage(r)), sqlState, KindOfSqlState(sqlState), statement,
                 primary ? primary : "");
}

Error NotConnected(const std::string& statement) {
    return Error("not connected to the database", "08003", ErrorKind::NotReachable, statement);
}

std::string UnsupportedMessage(const std::string& sql) {
    return FirstKeyword(sql) == "PREPARE"
               ? "PREPARE TRANSACTION is not supported: the session manages its transaction"
               : "COPY from or to the client is not supported: use INSERT or SELECT";
}

// Barriers run alone, after every earlier reply; plain statements and SAVEPOINT commands are
// pipelined.
bool IsBarrier(StatementClass cls) {
    return cls != StatementClass::Plain && cls != StatementClass::SavepointCommand;
}

} // namespace

Engine::~Engine() {
    Close();
}

void Engine::Open(const std::vector<std::pair<std::string, std::string>>& params,
                  const std::string& secret) {
    // Statements still outstanding on an earlier connection fail with NotConnected.
    Close();
    std::vector<const char*> keys, values;
    for (const auto& [key, value] : params) {
        keys.push_back(key.c_str());
        values.push_back(value.c_str());
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    // An expand_dbname of 1 lets a dbname value be a full connection string.
    Connection conn(PQconnectdbParams(keys.data(), values.data(), 1));
    if (!conn)
        throw Error("out of memory", "08001", ErrorKind::NotReachable);
    if (PQstatus(conn.get()) != CONNECTION_OK) {
        std::string text = Trimmed(PQerrorMessage(conn.get()));
        Scrub(text, secret);
        std::string sqlState;
        const ErrorKind kind =
            ClassifyConnectionFailure(text, PQconnectionNeedsPassword(conn.get()), sqlState);
        throw Error(text, sqlState, kind);
    }
    // The notice receiver keeps this pointer, so the Engine must stay at its address while
    // connected.
    PQsetNoticeReceiver(conn.get(), &Engine::OnNotice, this);
    if (PQenterPipelineMode(conn.get()) != 1)
        throw Error(Trimmed(PQerrorMessage(conn.get())), "08006", ErrorKind::NotReachable);
    // Cancel reads the handle under the same lock.
    CancelHandle cancel(PQgetCancel(conn.get()));
    {
        std::lock_guard lock(cancelMutex_);
        cancel_ = std::move(cancel);
    }
    conn_ = std::move(conn);
    // A new connection starts with no transaction, nothing aborted, blocked or pending; sequence
    // numbers and prepared-name counters carry on.
    txOpen_ = aborted_ = blocked_ = resumeOnNextCall_ = outputPending_ = unsynced_ = false;
    sentSinceFlush_ = 0;
    lostWork_.reset();
}

void Engine::Close() noexcept {
    {
        std::lock_guard lock(cancelMutex_);
        cancel_.reset();
    }
    conn_.reset();
    expects_.clear();
    // Prepared statements live on the connection, so their cache goes with it.
    prepared_.clear();
    // Unfinished items are kept and completed with an error, so the caller still receives one
    // outcome per statement sent.
    for (Item& item : items_)
        if (item.state != Item::State::Done) {
            item.out = Outcome{};
            item.out.error = NotConnected(item.st.sql);
            item.state = Item::State::Done;
        }
    txOpen_ = aborted_ = false;
}

void Engine::Cancel() {
    std::lock_guard lock(cancelMutex_);
    if (cancel_)
        SendCancel(cancel_);
}

// libpq calls this while a result is read; notices wait in inbox_ until TakeNotices gives them to
// the statement whose reply is being processed.
void Engine::OnNotice(void* self, const pg_result* notice) {
    auto field = [notice](int code) {
        const char* value = PQresultErrorField(notice, code);
        return std::string(value ? value : "");
    };
    static_cast<Engine*>(self)->inbox_.push_back({field(PG_DIAG_SEVERITY), field(PG_DIAG_SQLSTATE),
                                                  field(PG_DIAG_MESSAGE_PRIMARY),
                                                  Trimmed(PQresultErrorMessage(notice))});
}

void Engine::TakeNotices(Item* item) {
    for (Notice& notice : inbox_) {
        if (item)
            item->out.notices.push_back(std::move(notice));
        else if (orphanSink_)
            orphanSink_(notice);
    }
    inbox_.clear();
}

// Items hold consecutive sequence numbers from the front, so the index is the offset: with front
// seq 10 and 3 items, seqs 10 to 12 are found, and 9 or 13 give null.
Engine::Item* Engine::Find(std::uint64_t seq) {
    if (items_.empty() || seq < items_.front().seq || seq - items_.front().seq >= items_.size())
        return nullptr;
    return &items_[seq - items_.front().seq];
}

// Runs at the start of Send, SendUnit and Receive. A transaction lost with no statement to report
// it is thrown once, and an error the caller has just received lifts the block on sending.
void Engine::Continue() {
    if (lostWork_) {
        Error error = *lostWork_;
        lostWork_.reset();
        throw error;
    }
    if (resumeOnNextCall_) {
        resumeOnNextCall_ = false;
        blocked_ = false;
    }
}

void Engine::Enqueue(Statement statement, std::uint64_t unit, bool unitLast) {
    Item item;
    item.seq = nextSeq_++;
    item.cls = ClassifyStatement(statement.sql);
    InternalCheck(unit == 0 || item.cls == StatementClass::Plain,
                  "a unit holds plain statements only");
    item.st = std::move(statement);
    item.unit = unit;
    item.unitLast = unitLast;
    // Without a connection the statement fails at once but is still queued, so Receive returns its
    // error in order.
    if (!conn_) {
        item.out.error = NotConnected(item.st.sql);
        item.state = Item::State::Done;
    }
    items_.push_back(std::move(item));
}

void Engine::Send(Statement statement) {
    Continue();
    Enqueue(std::move(statement), 0, false);
    Pump();
}

void Engine::SendUnit(std::vector<Statement> statements) {
    Continue();
    if (statements.empty())
        return;
    // A unit is identified by its first statement's sequence number, which SendItem uses to put
    // the savepoint before that statement only.
    const std::uint64_t unit = nextSeq_;
    for (std::size_t i = 0; i < statements.size(); ++i)
        Enqueue(std::move(statements[i]), unit, i + 1 == statements.size());
    Pump();
}

void Engine::Pump() {
    // Nothing goes out while a failure waits to be received, or while the server is between an
    // error and the sync that ends it.
    if (!conn_ || blocked_ || aborted_)
        return;
    for (Item& item : items_) {
        if (item.state != Item::State::Queued)
            continue;
        // A barrier stops the scan: it and everything queued after it wait until Receive reaches
        // it.
        if (IsBarrier(item.cls))
            break;
        SendItem(item);
        if (!conn_)
            return;
    }
    // The server is asked to flush once 32 statements have gone out, so replies start coming while
    // more are queued.
    if (sentSinceFlush_ >= kFlushBatch)
        Flush();
}

void Engine::SendItem(Item& item) {
    // BEGIN is tagged with this item's sequence, so its failure is reported on this item.
    if (!txOpen_) {
        QueueText("BEGIN", Step::Begin, item.seq);
        txOpen_ = true;
    }
    // A unit's statements share the savepoint of its first and the release of its last.
    if (item.unit == 0 || item.unit == item.seq)
        QueueText(kSavepoint, Step::Savepoint, item.seq);
    QueueUser(item, Step::User);
    // A user's SAVEPOINT must outlive ours, and RELEASE / ROLLBACK TO of an earlier
    // savepoint removes ours: those are not followed by a release.
    if (item.cls == StatementClass::Plain && (item.unit == 0 || item.unitLast))
        QueueText(kRelease, Step::Release, item.seq);
    if (conn_) {
        item.state = Item::State::Sent;
        ++sentSinceFlush_;
    }
}

void Engine::QueueText(const char* sql, Step step, std::uint64_t seq) {
    if (!conn_)
        return;
    if (PQsendQueryParams(conn_.get(), sql, 0, nullptr, nullptr, nullptr, nullptr, 0) != 1)
        return ConnectionLost(Trimmed(PQerrorMessage(conn_.get())));
    // Each command sent adds one expected reply, which ProcessOne reads back in the same order.
    expects_.push_back({step, seq});
    outputPending_ = unsynced_ = true;
}

void Engine::QueueUser(const Item& item, Step step) {
    if (!conn_)
        return;
    if (debug_)
        debug_(item.st.sql);
    const auto& params = item.st.params;
    std::vector<unsigned> types;
    std::vector<const char*> values;
    std::vector<int> lengths, formats;
    for (const Parameter& p : params) {
        types.push_back(p.typeOid);
        // A parameter without a value is sent as a null pointer, which libpq passes as SQL null;
        // formats choose text (0) or binary (1) per parameter.
        values.push_back(p.value ? p.value->data() : nullptr);
        lengths.push_back(p.value ? static_cast<int>(p.value->size()) : 0);
        formats.push_back(p.binary ? 1 : 0);
    }
    const std::string name = PreparedName(item, types);
    // Preparing may have lost the connection.
    if (!conn_)
        return;
    const int sent =
        name.empty()
            ? PQsendQueryParams(conn_.get(), item.st.sql.c_str(), static_cast<int>(params.size()),
                                types.data(), values.data(), lengths.data(), formats.data(), 0)
            : PQsendQueryPrepared(conn_.get(), name.c_str(), static_cast<int>(params.size()),
                                  values.data(), lengths.data(), formats.data(), 0);
    if (sent != 1)
        return ConnectionLost(Trimmed(PQerrorMessage(conn_.get())));
    expects_.push_back({step, item.seq});
    outputPending_ = unsynced_ = true;
}

// Statements marked for reuse are prepared once per connection, keyed by SQL text plus parameter
// type oids, so the same text with other types is prepared separately. Past 256 entries, new texts
// go out unnamed. The name is cached before the server confirms it, and ProcessOne erases it if
// the prepare fails or is skipped.
std::string Engine::PreparedName(const Item& item, const std::vector<unsigned>& types) {
    if (!item.st.reuse)
        return {};
    std::string key = item.st.sql;
    for (const unsigned type : types)
        key += '|' + std::to_string(type);
    if (const auto found = prepared_.find(key); found != prepared_.end())
        return found->second;
    if (prepared_.size() >= kMaxPrepared)
        return {};
    const std::string name = "pr_p" + std::to_string(nextPrepared_++);
    if (PQsendPrepare(conn_.get(), name.c_str(), item.st.sql.c_str(),
                      static_cast<int>(types.size()), types.data()) != 1) {
        ConnectionLost(Trimmed(PQerrorMessage(conn_.get())));
        return {};
    }
    expects_.push_back({Step::Prepare, item.seq, key});
    prepared_.emplace(std::move(key), name);
    return name;
}

// A sync ends the current pipeline stretch; after an error the server skips every command up to
// it.
void Engine::QueueSync(std::uint64_t seq) {
    if (!conn_)
        return;
    if (PQpipelineSync(conn_.get()) != 1)
        return ConnectionLost(Trimmed(PQerrorMessage(conn_.get())));
    expects_.push_back({Step::Sync, seq});
    outputPending_ = true;
    unsynced_ = false;
}

void Engine::Flush() {
    if (!conn_ || !outputPending_)
        return;
    // PQsendFlushRequest makes the server send the replies it holds, and PQflush pushes out the
    // client's buffered commands.
    if (PQsendFlushRequest(conn_.get()) != 1 || PQflush(conn_.get()) != 0)
        return ConnectionLost(Trimmed(PQerrorMessage(conn_.get())));
    outputPending_ = false;
    sentSinceFlush_ = 0;
}

Outcome Engine::Receive() {
    Continue();
    InternalCheck(!items_.empty(), "nothing was sent to receive");
    for (;;) {
        Item& front = items_.front();
        if (front.state == Item::State::Done)
            break;
        // A queued front item is sent here: a barrier runs now that everything before it is
        // answered, and any other statement must leave the queue once pumped.
        if (front.state == Item::State::Queued && !aborted_) {
            if (IsBarrier(front.cls)) {
                ExecuteBarrier(front);
            } else {
                Pump();
                InternalCheck(front.state != Item::State::Queued, "statement held back");
            }
            continue;
        }
        // Otherwise the next reply is read, which may belong to this item or to recovery steps
        // queued before it.
        Flush();
        ProcessOne();
    }
    Outcome out = std::move(items_.front().out);
    items_.pop_front();
    // The error lifts the block on sending only at the caller's next call, through Continue.
    if (out.error)
        resumeOnNextCall_ = true;
    Pump(); // statements held behind a barrier that has now run
    if (items_.empty() && unsynced_ && !aborted_) {
        // Caught up: let the server report the session idle in its transaction. The
        // acknowledgement is read with the next reply.
        QueueSync(0);
        Flush();
    }
    return out;
}

// Drops every statement, received or not, and reads every outstanding reply so the connection is
// in step again; replies for dropped items find no item.
void Engine::Abandon() {
    items_.clear();
    blocked_ = resumeOnNextCall_ = false;
    Flush();
    while (conn_ && !expects_.empty())
        ProcessOne();
}

void Engine::ExecuteBarrier(Item& item) {
    // Everything already in the pipeline is answered first, so the barrier runs alone.
    Flush();
    while (conn_ && !expects_.empty())
        ProcessOne();
    if (item.state == Item::State::Done)
        return;
    const auto tagOnly = [&](const char* tag) {
        item.out.result = Result::Tag(tag);
        Finish(item);
    };
    switch (item.cls) {
    case StatementClass::Unsupported:
        item.out.error =
            Error(UnsupportedMessage(item.st.sql), "0A000", ErrorKind::Other, item.st.sql);
        Finish(item);
        return;
    case StatementClass::Commit:
    case StatementClass::Rollback: {
        const char* sql = item.cls == StatementClass::Commit ? "COMMIT" : "ROLLBACK";
        // With no transaction open there is nothing to end, so the answer is a tag with no round
        // trip.
        if (!txOpen_)
            return tagOnly(sql);
        if (debug_)
            debug_(sql);
        QueueText(sql, Step::Control, item.seq);
        txOpen_ = false;
        break;
    }
    case StatementClass::Begin:
        // A transaction is already open, so the user's BEGIN is answered with a tag only.
        if (txOpen_)
            return tagOnly("BEGIN");
        QueueUser(item, Step::Control); // the user's own BEGIN, with its options
        txOpen_ = true;
        break;
    default: // refused inside a transaction block
        // Statements refused inside a transaction block first commit the open transaction.
        if (txOpen_) {
            QueueText("COMMIT", Step::PreCommit, item.seq);
            txOpen_ = false;
        }
        QueueUser(item, Step::Control);
        break;
    }
    QueueSync(item.seq);
    Flush();
    while (conn_ && !expects_.empty())
        ProcessOne();
    if (item.cls == StatementClass::Begin && item.out.error)
        txOpen_ = false;
    if (item.state != Item::State::Done) // skipped after a failed commit
        Finish(item);
}

void Engine::ProcessOne() {
    InternalCheck(!expects_.empty(), "no reply is due");
    const Expect e = expects_.front();
    expects_.pop_front();
    // A null result where a reply is due means the connection failed.
    PGresult* raw = PQgetResult(conn_.get());
    Item* item = Find(e.seq);
    if (!raw)
        return ConnectionLost(Trimmed(PQerrorMessage(conn_.get())));
    Result result(raw);
    // Notices that arrived with this reply go to its statement, or to orphanSink_ when no
    // statement is found.
    TakeNotices(item);
    const ExecStatusType status = PQresultStatus(raw);
    const char* severity = PQresultErrorField(raw, PG_DIAG_SEVERITY_NONLOCALIZED);
    const bool fatal = severity && (std::string_view(severity) == "FATAL" ||
                                    std::string_view(severity) == "PANIC");
    if (PQstatus(conn_.get()) == CONNECTION_BAD || fatal) {
        // The server ends the session (terminated, shut down, crashed).
        const char* state = PQresultErrorField(raw, PG_DIAG_SQLSTATE);
        return ConnectionLost(Trimmed(PQresultErrorMessage(raw)), state ? state : "08006");
    }
    if (e.step == Step::Sync) {
        if (status != PGRES_PIPELINE_SYNC)
            return ConnectionLost("unexpected reply from the server");
        // The sync reply ends the aborted stretch, so statements may be sent again.
        aborted_ = false;
        return;
    }
    if (status == PGRES_COPY_IN || status == PGRES_COPY_OUT || status == PGRES_COPY_BOTH)
        return ConnectionLost("COPY from or to the client is not supported");
    // Each statement's results end with a null.
    if (PGresult* extra = PQgetResult(conn_.get())) {
        PQclear(extra);
        return ConnectionLost("unexpected reply from the server");
    }
    switch (status) {
    case PGRES_PIPELINE_ABORTED:
        // Skipped after an earlier failure: sent again when the caller goes on.
        if (item && item->state == Item::State::Sent) {
            item->state = Item::State::Queued;
            item->out = Outcome{};
        }
        // A skipped BEGIN opened nothing, so the next statement sends BEGIN again.
        if (e.step == Step::Begin)
            txOpen_ = false;
        if (e.step == Step::Prepare) // never prepared: prepared again when sent again
            prepared_.erase(e.prepared);
        return;
    case PGRES_COMMAND_OK:
    case PGRES_TUPLES_OK:
    case PGRES_EMPTY_QUERY:
        return Succeeded(e.step, item, std::move(result));
    default:
        if (e.step == Step::Prepare)
            prepared_.erase(e.prepared);
        return Failed(e.step, item, ResultError(raw, item ? item->st.sql : ""));
    }
}

void Engine::Succeeded(Step step, Item* item, Result result) {
    if (!item || item->state == Item::State::Done)
        return;
    if (step == Step::User || step == Step::Control) {
        item->out.result = std::move(result);
        // A plain statement that its own RELEASE follows finishes on that release's reply, so a
        // failed release still reports on it; the others finish on their own reply.
        const bool released = item->unit == 0 || item->unitLast; // else its unit's last is
        if (step == Step::Control || item->cls != StatementClass::Plain || !released)
            Finish(*item);
    } else if (step == Step::Release) {
        Finish(*item);
    }
}

void Engine::Failed(Step step, Item* item, const Error& error) {
    const bool pending = item && item->state != Item::State::Done;
    switch (step) {
    case Step::Prepare:
    case Step::User:
    case Step::Release:
    case Step::Begin:
        if (pending) {
            item->out.error = error;
            Finish(*item);
        }
        // BEGIN failed before any savepoint existed, so recovery rolls back the whole transaction;
        // the other steps return to the savepoint.
        return StartRecovery(item ? item->seq : 0, step != Step::Begin);
    case Step::Savepoint:
    case Step::RollbackTo:
    case Step::ReleaseAfterRollback: {
        // No savepoint to return to: the whole transaction is rolled back, and said so.
        Error lost(error.what() + std::string("\nthe open transaction was rolled back"),
                   error.SqlState(), error.Kind(), item ? item->st.sql : "", error.Primary());
        if (item) {
            item->out.error = std::move(lost);
            Finish(*item);
        } else {
            // With no item left to carry it, the error waits in lostWork_ and the next call throws
            // it.
            lostWork_ = std::move(lost);
        }
        return StartRecovery(item ? item->seq : 0, false);
    }
    case Step::FullRollback:
        return ConnectionLost(error.what());
    default: // commit, rollback, begin and statements run on their own sync by themselves
        if (pending) {
            item->out.error = error;
            Finish(*item);
        }
        return;
    }
}

void Engine::StartRecovery(std::uint64_t seq, bool toSavepoint) {
    // One sync is needed per aborted stretch: while aborted_ is set, one is already queued ahead
    // of the recovery.
    if (!aborted_) {
        QueueSync(seq);
        aborted_ = true;
    }
    if (toSavepoint) {
        QueueText(kRollbackTo, Step::RollbackTo, seq);
        QueueText(kRelease, Step::ReleaseAfterRollback, seq);
    } else {
        QueueText("ROLLBACK", Step::FullRollback, seq);
        txOpen_ = false;
    }
    QueueSync(seq);
    Flush();
}

void Engine::Finish(Item& item) {
    item.state = Item::State::Done;
    if (item.out.error) {
        // blocked_ holds back further sending until the caller has received this error.
        blocked_ = true;
        if (item.unit != 0)
            CancelRestOfUnit(item);
    }
}

void Engine::CancelRestOfUnit(const Item& failed) {
    for (Item& item : items_)
        if (item.unit == failed.unit && item.seq > failed.seq && item.state != Item::State::Done) {
            item.out = Outcome{};
            item.out.error = Error("not run: an earlier statement of its unit failed",
                                   failed.out.error->SqlState(), ErrorKind::Other, item.st.sql);
            item.state = Item::State::Done;
        }
}

void Engine::ConnectionLost(const std::string& message, const std::string& sqlState) {
    const Error lost(message.empty() ? "the connection to the server was lost" : message, sqlState,
                     ErrorKind::NotReachable);
    TakeNotices(nullptr);
    // Each unfinished item gets the error with its own statement text before Close, which then
    // finds none left.
    for (Item& item : items_)
        if (item.state != Item::State::Done) {
            item.out = Outcome{};
            item.out.error = Error(lost.what(), lost.SqlState(), lost.Kind(), item.st.sql);
            item.state = Item::State::Done;
        }
    Close();
}

} // namespace pr::db

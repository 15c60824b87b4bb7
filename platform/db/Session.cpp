/*
 * Implements a session over an Engine it owns. The logon fields are only stored until Connect
 * turns them into connection keywords. Each Execute sends one statement and waits for its outcome.
 * Notices reach the caller through Deliver, whether they arrive by themselves from the engine or
 * come back with an outcome: each goes to the notice sink if one is set, otherwise it is queued
 * for TakeNotices. Statement text goes to a debug hook only while debug is on.
 */
#include "platform/db/Session.h"

#include "platform/core/InternalCheck.h"
#include "platform/db/Engine.h"

#include <iostream>
#include <utility>

namespace pr::db {

Session::Session() : engine_(std::make_unique<Engine>()) {
    // The engine hands over notices one at a time; wrapping each in a one-element vector sends it
    // down the same path as an outcome's notices. The lambda captures this, and engine_ is the
    // last member, so it is destroyed before the sinks it may call.
    engine_->SetNoticeSink([this](const Notice& notice) {
        std::vector<Notice> one{notice};
        Deliver(one);
    });
}

Session::~Session() = default;

void Session::SetLogon(std::string userName, std::string password, std::string database) {
    userName_ = std::move(userName);
    password_ = std::move(password);
    database_ = std::move(database);
}

void Session::Connect() {
    // Already open: nothing is sent and the after-logon hook does not run again.
    if (engine_->IsOpen())
        return;
    // Later keywords override what a connection string in the database field says.
    std::vector<std::pair<std::string, std::string>> params = {
        {"fallback_application_name", "patchrunner"},
        {"client_encoding", "UTF8"},
        {"connect_timeout", "30"},
        // A statement whose client died (killed, its machine gone) is ended by the server
        // within seconds, not left to hold its locks and its session until it is done.
        {"options",
         "-c client_connection_check_interval=" + std::to_string(kClientCheckInterval.count())},
    };
    // A field is added only when set, so an empty field adds no keyword at all rather than an
    // empty value.
    if (!database_.empty())
        params.emplace_back("dbname", database_);
    if (!userName_.empty())
        params.emplace_back("user", userName_);
    if (!password_.empty())
        params.emplace_back("password", password_);
    engine_->Open(params, password_);
    // Runs only once Open has returned.
    if (afterLogon_)
        afterLogon_(*this);
}

void Session::Disconnect() {
    engine_->Close();
}

bool Session::Connected() const {
    return engine_->IsOpen();
}

void Session::SetConnected(bool connected) {
    if (connected)
        Connect();
    else
        Disconnect();
}

void Session::Commit() {
    Execute("COMMIT");
}

void Session::Rollback() {
    Execute("ROLLBACK");
}

void Session::BreakExecution() {
    engine_->Cancel();
}

Result Session::Execute(std::string_view sql) {
    return Execute(Statement{std::string(sql), {}});
}

Result Session::Execute(Statement statement) {
    // Results still pending in the engine would otherwise be read here as this statement's
    // outcome, so the check runs before anything is sent.
    InternalCheck(engine_->InFlight() == 0, "the session is busy with a pipeline");
    engine_->Send(std::move(statement));
    Outcome out = engine_->Receive();
    // Notices are delivered before the error is thrown, so warnings raised by a failing statement
    // still reach the sink or the queue.
    Deliver(out.notices);
    if (out.error)
        throw *out.error;
    return std::move(out.result);
}

void Session::SetNoticeSink(NoticeSink sink) {
    noticeSink_ = std::move(sink);
}

std::vector<Notice> Session::TakeNotices() {
    // Leaves notices_ empty, so each notice is handed out once.
    return std::exchange(notices_, {});
}

void Session::Deliver(std::vector<Notice>& notices) {
    for (Notice& notice : notices) {
        if (noticeSink_)
            noticeSink_(notice);
        else
            notices_.push_back(std::move(notice));
    }
    // The caller's vector is emptied because its notices may have been moved from.
    notices.clear();
}

void Session::SetDebug(bool debug) {
    debug_ = debug;
    UpdateDebugHook();
}

void Session::SetDebugSink(DebugSink sink) {
    debugSink_ = std::move(sink);
    UpdateDebugHook();
}

void Session::UpdateDebugHook() {
    // With debug off the hook is removed, so the engine calls nothing per statement. The installed
    // hook reads debugSink_ each time it runs.
    if (!debug_)
        return engine_->SetDebugHook({});
    engine_->SetDebugHook([this](const std::string& sql) {
        if (debugSink_)
            debugSink_(sql);
        else
            std::clog << sql << "\n";
    });
}

} // namespace pr::db

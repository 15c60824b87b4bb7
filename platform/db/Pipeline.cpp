/*
 * Thin front over the session's Engine: every call forwards to it, the window only bounds what
 * Full reports, and a window of 0 becomes 1.
 */
#include "platform/db/Pipeline.h"

#include "platform/core/InternalCheck.h"
#include "platform/db/Engine.h"
#include "platform/db/Session.h"

namespace pr::db {

Pipeline::Pipeline(Session& session, std::size_t window)
    : engine_(*session.engine_), window_(window == 0 ? 1 : window) {
    // A second pipeline built while statements are still in flight fails this check.
    InternalCheck(engine_.InFlight() == 0, "the session is busy with another pipeline");
}

Pipeline::~Pipeline() {
    try {
        // Unreceived statements are dropped, and exceptions are swallowed because a destructor
        // must not throw.
        Abandon();
    } catch (...) {
    }
}

void Pipeline::Send(std::string sql) {
    engine_.Send(Statement{std::move(sql), {}});
}

void Pipeline::Send(Statement statement) {
    engine_.Send(std::move(statement));
}

void Pipeline::SendUnit(std::vector<Statement> statements) {
    engine_.SendUnit(std::move(statements));
}

Outcome Pipeline::Receive() {
    return engine_.Receive();
}

std::size_t Pipeline::InFlight() const {
    return engine_.InFlight();
}

void Pipeline::Abandon() {
    engine_.Abandon();
}

} // namespace pr::db

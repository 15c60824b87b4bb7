/*
 * Saves the session's search_path, switches the current transaction to the default path with SET
 * LOCAL, and on destruction restores the saved value as a transaction-local setting through a
 * bound parameter, ignoring any failure.
 */
#include "platform/db/DefaultSearchPath.h"

#include "platform/db/Result.h"
#include "platform/db/Session.h"
#include "platform/db/Statement.h"

namespace pr::db {

DefaultSearchPath::DefaultSearchPath(Session& session) : session_(session) {
    saved_ = std::string(session_.Execute("select current_setting('search_path')").Text(0, 0));
    session_.Execute("set local search_path to default");
}

DefaultSearchPath::~DefaultSearchPath() {
    try {
        session_.Execute(Statement{"select set_config('search_path', $1, true)", {{saved_}}});
    } catch (...) {
    }
}

} // namespace pr::db

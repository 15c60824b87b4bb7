/*
 * Releases libpq connection and cancel objects for their owning pointers, and sends cancel
 * requests.
 */
#include "platform/db/Connection.h"

#include <libpq-fe.h>

namespace pr::db {

void ConnectionFinish::operator()(pg_conn* conn) const noexcept {
    PQfinish(conn);
}

void CancelFree::operator()(pg_cancel* cancel) const noexcept {
    PQfreeCancel(cancel);
}

bool SendCancel(const CancelHandle& cancel) {
    char error[256];
    // PQcancel returns 1 when sent.
    return cancel && PQcancel(cancel.get(), error, sizeof error) == 1;
}

} // namespace pr::db

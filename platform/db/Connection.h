#pragma once
// Owners of the client library's connection and cancel objects (used by the session's engine).
#include <memory>

struct pg_conn;
struct pg_cancel;

namespace pr::db {

struct ConnectionFinish {
    void operator()(pg_conn* conn) const noexcept;
};
struct CancelFree {
    void operator()(pg_cancel* cancel) const noexcept;
};

using Connection = std::unique_ptr<pg_conn, ConnectionFinish>;
// Cancels whatever the connection is running; usable from any thread.
using CancelHandle = std::unique_ptr<pg_cancel, CancelFree>;

// Sends the cancel request; false when it could not be sent.
bool SendCancel(const CancelHandle& cancel);

} // namespace pr::db

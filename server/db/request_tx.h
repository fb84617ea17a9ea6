#pragma once
// Every request that reaches data runs in one transaction as the caller's role ("anon" or
// "authenticated") with the token's claims in request.jwt.claims, so the database's row rules decide.
#include <libpq-fe.h>

#include <boost/asio/any_io_executor.hpp>

#include <functional>
#include <string>
#include <vector>

#include "core/authenticator.h"
#include "db/pool.h"
#include "http/message.h"

namespace vantry::db {

struct TxFailure {
    int status;       // 401 session ended, 503 no database, 500 handler or commit failure
    std::string code; // "session_not_found", "database_unavailable", "internal_error", "commit_failed"
    std::string message;
};

using FailureRenderer = std::function<http::Response(const TxFailure&)>;
http::Response default_failure(const TxFailure& f); // http::json_error

// Leases a connection, BEGINs, checks that a user's session is still open (the authenticator's check,
// made here in the same round trip), switches to the principal's role, sets the claims, runs body, then COMMITs when its status is below 400 and rolls
// back otherwise (also when body throws). body must not commit or roll back itself.
http::Response run_in_request_tx(Pool& pool, const core::Principal& who, const std::function<http::Response(PGconn*)>& body,
                                 const FailureRenderer& render = default_failure);

struct RequestTx {
    PGconn* conn;
    StatementCache& statements; // this connection's prepared statements
    // The principal with what the set-up read of it: assurance_ok is auth.aal_ok() (false for an aal1
    // token of a user with a verified factor).
    core::Principal caller;
};

// The same, for handlers that also want the caller's standing and the connection's prepared statements.
http::Response run_in_request_tx(Pool& pool, const core::Principal& who, const std::function<http::Response(RequestTx&)>& body,
                                 const FailureRenderer& render = default_failure);

// read_only: the transaction is made read-only after the set-up (in the same round trip), so whatever
// body runs answers the database's read-only error (25006) instead of writing. For requests whose
// method promises to change nothing.
enum class Access { read_write, read_only };
http::Response run_in_request_tx(Pool& pool, const core::Principal& who, Access access,
                                 const std::function<http::Response(RequestTx&)>& body,
                                 const FailureRenderer& render = default_failure);

// A statement that changes nothing (a table read), in one round trip: BEGIN, the set-up, the caller
// check, the statement and COMMIT go out as one pipeline. A closed session fails the set-up itself, so
// nothing after it runs. respond gets the statement's result (an error result included) and the
// caller's standing; the transaction has already ended when it is called.
using ReadResponder = std::function<http::Response(const core::Principal& caller, const PGresult* result, PGconn* conn)>;
http::Response run_read_in_request_tx(Pool& pool, const core::Principal& who, const std::string& sql,
                                      const std::vector<std::string>& params, const ReadResponder& respond,
                                      const FailureRenderer& render = default_failure);

// The same without blocking, for an event loop, on a connection already leased (a quick handler's,
// which takes only a free one): the pipeline goes out at once and its answer is read as it comes
// while the loop serves its other sockets. done gets the reply on the loop, exactly once (at once for
// a refused role); the connection is back in the pool by then.
using ReadDone = std::function<void(http::Response)>;
void start_read_in_request_tx(const boost::asio::any_io_executor& loop, Lease lease, core::Principal who, const std::string& sql,
                              std::vector<std::string> params, ReadResponder respond, ReadDone done,
                              FailureRenderer render = default_failure);

} // namespace vantry::db

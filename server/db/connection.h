#pragma once
// One libpq connection owned by one handle: closed (PQfinish) when the handle goes or takes another.
#include <libpq-fe.h>

#include <memory>
#include <string>

namespace vantry::db {

struct CloseConnection {
    void operator()(PGconn* conn) const noexcept { PQfinish(conn); }
};

// Move-only; get() for libpq calls, release() to hand the connection to another owner.
using Connection = std::unique_ptr<PGconn, CloseConnection>;

// PQconnectdb(conninfo) under a handle. Check PQstatus(result.get()): a failed attempt is returned too,
// with its message for PQerrorMessage (null only when out of memory, which libpq's calls also take).
inline Connection connect(const std::string& conninfo) { return Connection(PQconnectdb(conninfo.c_str())); }

} // namespace vantry::db

#pragma once
// REST over the tables and procedures of the public schema, as the client library's query builder
// speaks it. The caller has already opened a transaction, switched to the request's role and set
// request.jwt.claims; handle() renders SQL with bind parameters only and never commits.
#include <libpq-fe.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "http/message.h"

namespace vantry::rest {

// Tables, views, columns, keys, foreign keys and functions of the exposed schema, read from the catalog.
class SchemaCache;

std::shared_ptr<const SchemaCache> load_schema(PGconn* conn);

// path is relative to /rest/v1, e.g. "/tasks" or "/rpc/group_stats". A status >= 400 tells the caller
// to roll back.
http::Response handle(PGconn* conn, const SchemaCache& schema, const http::Request& request);

struct Options {
    std::size_t max_rows = 1000;            // rows one read returns at most; the front end pages through more
    std::size_t max_reply_bytes = 8u << 20; // JSON one reply carries at most; past it the request is refused
};

http::Response handle(PGconn* conn, const SchemaCache& schema, const http::Request& request, const Options& options);

// What the transaction's set-up already found out, and how statements run on this connection (for
// example prepared); without it handle() asks the database and runs each statement unnamed.
struct Context {
    bool anonymous = true;    // current_user = 'anon'
    bool assurance_ok = true; // auth.aal_ok()
    std::function<PGresult*(const std::string& sql, const std::vector<const char*>& params)> exec;
};

http::Response handle(PGconn* conn, const SchemaCache& schema, const http::Request& request, const Options& options,
                      const Context& context);

// The same in two halves, for a caller that sends the statement itself (in one round trip with the
// transaction's set-up and commit): prepare() plans without the database and gives the statement or the
// error reply; respond() turns the statement's result into the reply.
struct Prepared;
std::variant<std::shared_ptr<const Prepared>, http::Response> prepare(const SchemaCache& schema, const http::Request& request,
                                                                      const Options& options);
const std::string& statement_sql(const Prepared& p);
const std::vector<std::string>& statement_params(const Prepared& p);
http::Response respond(PGconn* conn, const Prepared& p, const PGresult* result, const Context& context);

// A table read (GET or HEAD, not a procedure): its statement changes nothing, so it may be committed
// before its reply is known.
bool is_table_read(const http::Request& request);

} // namespace vantry::rest

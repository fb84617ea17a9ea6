/*
 * Runs one REST request on a connection the caller has already set up. prepare() parses and plans
 * the request and renders its SQL without touching the database; the statement then runs with text
 * bind parameters, and respond() turns the libpq result into the HTTP reply. The shorter handle()
 * overloads chain into the one taking a Context, supplying default Options and asking the database
 * for the role and assurance flags. An ApiError thrown while planning or reading the result
 * becomes its own error reply, and any other exception becomes a 500.
 */
#include "rest/rest.h"

#include <memory>
#include <string_view>

#include "rest/plan.h"
#include "rest/request.h"
#include "rest/response.h"
#include "rest/schema.h"
#include "rest/sql.h"

namespace vantry::rest {
namespace {

using Result = std::unique_ptr<PGresult, decltype(&PQclear)>;

// A null from PQresultErrorField means the result carries no such field; the optional keeps that
// apart from an empty string.
std::optional<std::string> field(const PGresult* r, int code) {
    const char* v = PQresultErrorField(r, code);
    return v ? std::optional<std::string>(v) : std::nullopt;
}

// A null result (the statement could not even be sent) or one without a SQLSTATE falls back to a
// fixed SQLSTATE and the connection's own error text, so status_for_sqlstate always gets a code to
// map.
PgError pg_error(PGconn* conn, const PGresult* r) {
    PgError e;
    if (r) {
        e.sqlstate = field(r, PG_DIAG_SQLSTATE).value_or("");
        e.message = field(r, PG_DIAG_MESSAGE_PRIMARY).value_or("");
        e.details = field(r, PG_DIAG_MESSAGE_DETAIL);
        e.hint = field(r, PG_DIAG_MESSAGE_HINT);
    }
    if (e.sqlstate.empty()) e.sqlstate = "08006";
    if (e.message.empty()) e.message = PQerrorMessage(conn);
    return e;
}

// The reply the statement kept back because its JSON would pass the cap. A write is rolled back
// with it, as with any refusal.
http::Response too_large(const Plan& plan) {
    std::string cap = std::to_string(plan.max_reply_bytes);
    return error_response(ApiError(400, "54000", "The reply would be larger than " + cap + " bytes",
                                   "Rows of this request take more than the " + cap + " bytes one reply may carry.",
                                   "Ask for fewer rows or columns: page through them with limit and offset (range)."));
}

} // namespace

http::Response handle(PGconn* conn, const SchemaCache& schema, const http::Request& request) {
    return handle(conn, schema, request, Options{});
}

http::Response handle(PGconn* conn, const SchemaCache& schema, const http::Request& request, const Options& options) {
    // Both flags come back as text "t" or "f" in one row. Any failed status or row count other
    // than one is answered as anonymous, because the role is not yet known.
    Result who(PQexec(conn, "select current_user = 'anon', auth.aal_ok()"), &PQclear);
    if (PQresultStatus(who.get()) != PGRES_TUPLES_OK || PQntuples(who.get()) != 1)
        return error_response(pg_error(conn, who.get()), true);
    Context context;
    context.anonymous = std::string(PQgetvalue(who.get(), 0, 0)) == "t";
    context.assurance_ok = std::string(PQgetvalue(who.get(), 0, 1)) == "t";
    return handle(conn, schema, request, options, context);
}

// Defined here and only forward-declared in the header, so callers hold it through prepare()'s
// shared_ptr and read it through statement_sql() and statement_params().
struct Prepared {
    Plan plan;
    Statement statement;
};

namespace {

// Whether the statement flagged its JSON as past the cap (a HEAD reply carries none of it).
bool over_cap(const Prepared& p, const PGresult* r) {
    if (p.plan.head || p.statement.shape == Statement::Shape::nothing) return false;
    int n = PQntuples(r);
    // The flag sits after the data columns of each shape: each rows are (total, record, flag), a
    // scalar is (value, flag), and the aggregate of writes and calls is (total, count, body,
    // first, flag). The last row is read because in the each shape only the record that crossed
    // the cap carries a true flag, and no row follows it.
    int column = p.statement.shape == Statement::Shape::each ? 2 : p.statement.shape == Statement::Shape::scalar ? 1 : 4;
    // With no rows, or no flag column, nothing is past the cap.
    if (n == 0 || PQnfields(r) <= column) return false;
    return std::string_view(PQgetvalue(r, n - 1, column)) == "t";
}

} // namespace

const std::string& statement_sql(const Prepared& p) { return p.statement.sql; }
const std::vector<std::string>& statement_params(const Prepared& p) { return p.statement.params; }

bool is_table_read(const http::Request& request) {
    return (request.method == "GET" || request.method == "HEAD") && !request.path.starts_with("/rpc/");
}

// Plans without the database, so a caller may batch the statement with its transaction's set-up;
// every failure comes back as the reply instead of a throw.
std::variant<std::shared_ptr<const Prepared>, http::Response> prepare(const SchemaCache& schema, const http::Request& request,
                                                                      const Options& options) {
    try {
        ApiRequest parsed = parse_request(request);
        Limits limits;
        limits.max_rows = options.max_rows;
        limits.max_reply_bytes = options.max_reply_bytes;
        Plan plan = make_plan(schema, parsed, limits);
        Statement st = render(plan);
        return std::make_shared<const Prepared>(Prepared{std::move(plan), std::move(st)});
    } catch (const ApiError& e) { return error_response(e); } catch (const std::exception& e) {
        return error_response(ApiError(500, "PGRST000", "internal error in the REST layer", e.what()));
    }
}

http::Response respond(PGconn* conn, const Prepared& p, const PGresult* r, const Context& context) {
    // Anon answers 401 where a signed-in user gets 403. A user whose account has a verified second factor
    // and whose token is only aal1 is refused here before any statement runs; the row rules refuse the
    // same in SQL.
    try {
        if (!context.assurance_ok)
            return error_response(ApiError(403, "42501", "insufficient authentication assurance level",
                                           "This account has a verified second factor; the token is aal1.",
                                           "Verify the second factor and retry with the new session."));
        auto status = PQresultStatus(r);
        // A failed statement maps its SQLSTATE to a status that differs for anonymous callers.
        if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) return error_response(pg_error(conn, r), context.anonymous);

        const Statement& st = p.statement;
        // Checked before any body is read, since past the cap the statement sent its JSON columns
        // as NULL.
        if (over_cap(p, r)) return too_large(p.plan);
        Outcome out;
        if (st.shape == Statement::Shape::nothing) {
            const char* n = PQcmdTuples(const_cast<PGresult*>(r));
            // PQcmdTuples gives an empty string for commands that report no count, which is read
            // as zero rows; libpq declares its parameter non-const, hence the const_cast.
            out.rows = n && *n ? std::stoll(n) : 0;
        } else if (st.shape == Statement::Shape::scalar) {
            // A SQL NULL from the function becomes the JSON literal null.
            out.body = PQntuples(r) > 0 && !PQgetisnull(r, 0, 0) ? PQgetvalue(r, 0, 0) : "null";
            out.rows = 1;
        } else if (st.shape == Statement::Shape::each) {
            int n = PQntuples(r);
            // The total repeats on every row, so row 0 serves, including the single row of an
            // empty page.
            if (n > 0 && !PQgetisnull(r, 0, 0)) out.total = std::stoll(PQgetvalue(r, 0, 0));
            // Two bytes for the brackets, plus each record and one separator: records of 10 and 12
            // bytes reserve 2 + 11 + 13 = 26, one more than the 25 written.
            std::size_t size = 2;
            for (int i = 0; i < n; ++i) size += static_cast<std::size_t>(PQgetlength(r, i, 1)) + 1;
            out.body.reserve(size);
            out.body += '[';
            for (int i = 0; i < n; ++i) {
                if (PQgetisnull(r, i, 1)) continue; // the empty page's one row
                // The post-increment writes the comma before every record but the first.
                if (out.rows++) out.body += ',';
                out.body.append(PQgetvalue(r, i, 1), static_cast<std::size_t>(PQgetlength(r, i, 1)));
            }
            out.body += ']';
            if (out.rows > 0) out.first = std::string(PQgetvalue(r, 0, 1), static_cast<std::size_t>(PQgetlength(r, 0, 1)));
        } else {
            // The aggregate's single row holds the total, the count, the array text and the first
            // element's text.
            if (!PQgetisnull(r, 0, 0)) out.total = std::stoll(PQgetvalue(r, 0, 0));
            out.rows = std::stoll(PQgetvalue(r, 0, 1));
            out.body = PQgetvalue(r, 0, 2);
            if (!PQgetisnull(r, 0, 3)) out.first = PQgetvalue(r, 0, 3);
        }
        return render_response(p.plan, st.shape, std::move(out));
    } catch (const ApiError& e) { return error_response(e); } catch (const std::exception& e) {
        return error_response(ApiError(500, "PGRST000", "internal error in the REST layer", e.what()));
    }
}

http::Response handle(PGconn* conn, const SchemaCache& schema, const http::Request& request, const Options& options,
                      const Context& context) {
    auto prepared = prepare(schema, request, options);
    if (auto* reply = std::get_if<http::Response>(&prepared)) return std::move(*reply);
    const Prepared& p = *std::get<std::shared_ptr<const Prepared>>(prepared);
    // A refused caller runs nothing.
    if (!context.assurance_ok) return respond(conn, p, nullptr, context);
    // The pointers point into p.statement.params, which stay alive because prepared stays in scope
    // until this function returns.
    std::vector<const char*> values;
    for (const auto& v : p.statement.params) values.push_back(v.c_str());
    // A Context exec hook replaces the unnamed PQexecParams. Parameters go as text with
    // server-inferred types, and the result is asked for in text format.
    Result res(context.exec ? context.exec(p.statement.sql, values)
                            : PQexecParams(conn, p.statement.sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(),
                                           nullptr, nullptr, 0),
               &PQclear);
    return respond(conn, p, res.get(), context);
}

} // namespace vantry::rest

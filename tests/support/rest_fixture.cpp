/*
 * Runs REST tests against a real database. PgTest's suite set-up creates and migrates a database,
 * adds two users and loads the schema cache into static members shared by the suite's tests.
 * request() drives handle() inside a transaction opened with the caller's role and claims. Set-up
 * errors are stored instead of thrown, so SetUp can skip or fail each test with the reason.
 */
#include "rest_fixture.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace vantry::rest::testing {

std::string form(const std::vector<std::pair<std::string, std::string>>& params) {
    auto enc = [](const std::string& v) {
        static const char* hex = "0123456789ABCDEF";
        std::string out;
        for (unsigned char c : v) {
            // Letters, digits and *-._ pass through unchanged, and a space becomes '+'. For
            // example, "a b&c" becomes a+b%26c.
            if (std::isalnum(c) || c == '*' || c == '-' || c == '.' || c == '_')
                out += static_cast<char>(c);
            else if (c == ' ')
                out += '+';
            else {
                out += '%';
                // The high nibble comes first in uppercase hex, e.g. byte 0xE9 becomes %E9.
                out += hex[c >> 4];
                out += hex[c & 15];
            }
        }
        return out;
    };
    std::string q;
    for (const auto& [k, v] : params) q += (q.empty() ? "" : "&") + enc(k) + "=" + enc(v);
    return q;
}

nlohmann::json Reply::json() const { return nlohmann::json::parse(body); }

void PgTest::SetUpTestSuite() {
    try {
        prepare();
    } catch (const std::exception& e) {
        // The message is kept and any half-made state is dropped, so SetUp finds conn empty and
        // fails each test with this error.
        setup_error = e.what();
        conn.reset();
        fresh_db.reset();
    }
}

void PgTest::prepare() {
    if (pgtest::base_url().empty()) {
        // In CI the empty reason makes SetUp fail the test instead of skipping it.
        skip_reason = pgtest::in_ci() ? "" : "VANTRY_TEST_PG_URL is not set";
        return;
    }
    fresh_db = std::make_unique<pgtest::FreshDatabase>("vantry_rest");
    database = fresh_db->name();
    fresh_db->migrate();
    conn = fresh_db->connect();
    auto users = sql("insert into auth.users (email) values ('a@example.test'), ('b@example.test') returning id::text");
    user_a = users[0][0];
    user_b = users[1][0];
    reload_schema();
}

void PgTest::TearDownTestSuite() {
    conn.reset();
    fresh_db.reset();
}

void PgTest::SetUp() {
    // An empty conn means prepare did not finish. A non-empty skip_reason skips the test;
    // otherwise the test fails with the stored error or the CI message.
    if (!conn) {
        if (!skip_reason.empty()) GTEST_SKIP() << skip_reason;
        FAIL() << (setup_error.empty() ? "VANTRY_TEST_PG_URL must be set when CI is set" : setup_error);
    }
}

void PgTest::listen_to_every_table() {
    sql("insert into realtime.listeners (schema_name, table_name, instance) "
        "values ('public', '', '00000000-0000-4000-8000-00000000fee0') "
        "on conflict (schema_name, table_name, instance) do update set seen_at = clock_timestamp()");
}

void PgTest::reload_schema() { schema = load_schema(conn.get()); }

nlohmann::json PgTest::sql(const std::string& query) {
    PGresult* r = PQexec(conn.get(), query.c_str());
    auto st = PQresultStatus(r);
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
        std::string err = PQresultErrorMessage(r);
        PQclear(r);
        ADD_FAILURE() << err << " in: " << query;
        return nlohmann::json::array();
    }
    auto rows = nlohmann::json::array();
    for (int i = 0; i < PQntuples(r); ++i) {
        auto row = nlohmann::json::array();
        for (int k = 0; k < PQnfields(r); ++k)
            row.push_back(PQgetisnull(r, i, k) ? nlohmann::json(nullptr) : nlohmann::json(PQgetvalue(r, i, k)));
        rows.push_back(row);
    }
    PQclear(r);
    return rows;
}

Reply PgTest::request(const Principal& who, const Call& call, Options options) {
    // An empty user_id selects role anon with no sub claim; otherwise the role is authenticated
    // and sub is the user id.
    nlohmann::json claims = {{"role", who.user_id.empty() ? "anon" : "authenticated"}, {"aal", who.aal}};
    if (!who.user_id.empty()) claims["sub"] = who.user_id;
    pgtest::begin_as(conn.get(), who.user_id.empty() ? "anon" : "authenticated", claims.dump());
    http::Request req;
    req.method = call.method;
    req.path = call.path;
    req.query = call.query;
    req.body = call.body;
    req.headers = call.headers;
    // The body defaults to JSON unless the call set content-type itself. The lookup matches only
    // the lower-case name.
    if (call.method != "GET" && call.method != "HEAD" && !req.headers.count("content-type"))
        req.headers["content-type"] = "application/json";
    http::Response res = handle(conn.get(), *schema, req, options);
    // A status of 400 or more rolls back the request's writes. Ending the transaction here also
    // ends the role and claims set by begin_as, so later sql() calls run as the superuser.
    pgtest::exec_or_throw(conn.get(), res.status >= 400 ? "rollback" : "commit");
    Reply out;
    out.status = res.status;
    out.body = res.body;
    for (auto& [k, v] : res.headers) {
        // Header names are lower-cased for lookup. Two names that differ only in case collapse
        // into one entry, and the later one wins.
        std::string lower = k;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        out.headers[lower] = v;
    }
    return out;
}

} // namespace vantry::rest::testing

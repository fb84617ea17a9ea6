/*
 * Runs REST handler tests against a real PostgreSQL server. Each suite creates a fresh database,
 * applies the numbered migrations, seeds two users and loads the schema cache, then drops the
 * database at the end. SetUpTestSuite keeps any failure or skip reason in shared state, and SetUp
 * turns it into a skip or a failure for each test. request runs every handler call in its own
 * transaction under the caller's role and claims, committing only replies below 400, so successful
 * writes stay visible to later tests in the same suite.
 */
#include "pg_fixture.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

namespace vantry::rest::testing {
namespace {

// The URL goes in as the first dbname value, which libpq expands into full connection settings
// because expand_dbname is 1; a second dbname entry then overrides the database. With an empty
// dbname the null key ends the arrays early, so the URL's own database is used.
PGconn* connect(const std::string& url, const std::string& dbname) {
    const char* keys[] = {"dbname", dbname.empty() ? nullptr : "dbname", nullptr};
    const char* values[] = {url.c_str(), dbname.empty() ? nullptr : dbname.c_str(), nullptr};
    PGconn* c = PQconnectdbParams(keys, values, 1);
    if (PQstatus(c) != CONNECTION_OK) {
        std::string msg = PQerrorMessage(c);
        PQfinish(c);
        throw std::runtime_error("cannot connect: " + msg);
    }
    return c;
}

void exec_or_throw(PGconn* c, const std::string& q) {
    PGresult* r = PQexec(c, q.c_str());
    auto st = PQresultStatus(r);
    // The message is copied before PQclear frees the result it belongs to; only the first 200
    // characters of the query go into the exception text.
    std::string err = PQresultErrorMessage(r);
    PQclear(r);
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) throw std::runtime_error(err + " in: " + q.substr(0, 200));
}

std::string url() {
    const char* u = std::getenv("VANTRY_TEST_PG_URL");
    return u ? u : "";
}

} // namespace

// Form-encodes the pairs: letters, digits and *-._ pass through, space becomes '+', and any other
// byte becomes %XX in upper-case hex, so {"title","eq.x,y"} gives "title=eq.x%2Cy".
std::string form(const std::vector<std::pair<std::string, std::string>>& params) {
    auto enc = [](const std::string& v) {
        static const char* hex = "0123456789ABCDEF";
        std::string out;
        for (unsigned char c : v) {
            if (std::isalnum(c) || c == '*' || c == '-' || c == '.' || c == '_') out += static_cast<char>(c);
            else if (c == ' ') out += '+';
            else {
                out += '%';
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
        // The exception is kept rather than rethrown so SetUp can fail each test with it; a
        // half-opened connection is closed so SetUp sees none.
        setup_error = e.what();
        if (conn) PQfinish(conn);
        conn = nullptr;
    }
}

void PgTest::prepare() {
    if (url().empty()) {
        const char* ci = std::getenv("CI");
        // Without a URL the tests skip, unless CI is set and non-empty: then skip_reason stays
        // empty and SetUp fails instead.
        skip_reason = (ci && *ci) ? "" : "VANTRY_TEST_PG_URL is not set";
        return;
    }
    std::random_device rd;
    // Process id plus a random suffix keeps the databases of concurrent runs apart.
    database = "vantry_rest_" + std::to_string(getpid()) + "_" + std::to_string(rd() % 1000000);
    // The database is created over a separate connection to the URL's own database before the
    // suite connects to the new one.
    PGconn* admin = connect(url(), "");
    exec_or_throw(admin, "create database " + database);
    PQfinish(admin);
    conn = connect(url(), database);
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(VANTRY_SQL_DIR))
        // Migrations only: schema.sql beside them is their generated result.
        if (e.path().extension() == ".sql" && std::isdigit(static_cast<unsigned char>(e.path().filename().string()[0])))
            files.push_back(e.path());
    // Sorting runs the digit-named files in name order; each file is sent whole as one
    // multi-statement query.
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
        std::ifstream in(f);
        std::stringstream ss;
        ss << in.rdbuf();
        exec_or_throw(conn, ss.str());
    }
    // Ids come back as text and become user_a and user_b.
    auto users = sql("insert into auth.users (email) values ('a@example.test'), ('b@example.test') returning id::text");
    user_a = users[0][0];
    user_b = users[1][0];
    reload_schema();
}

void PgTest::TearDownTestSuite() {
    if (!conn) return;
    // The suite's connection is closed first; "with (force)" also ends any other session still
    // attached.
    PQfinish(conn);
    conn = nullptr;
    PGconn* admin = connect(url(), "");
    exec_or_throw(admin, "drop database if exists " + database + " with (force)");
    PQfinish(admin);
}

void PgTest::SetUp() {
    if (!conn) {
        // GTEST_SKIP and FAIL both return from SetUp, so no test body runs without a connection.
        if (!skip_reason.empty()) GTEST_SKIP() << skip_reason;
        FAIL() << (setup_error.empty() ? "VANTRY_TEST_PG_URL must be set when CI is set" : setup_error);
    }
}

void PgTest::reload_schema() { schema = load_schema(conn); }

nlohmann::json PgTest::sql(const std::string& query) {
    PGresult* r = PQexec(conn, query.c_str());
    auto st = PQresultStatus(r);
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
        std::string err = PQresultErrorMessage(r);
        PQclear(r);
        // ADD_FAILURE marks the test failed but lets it go on with an empty result.
        ADD_FAILURE() << err << " in: " << query;
        return nlohmann::json::array();
    }
    // Each row becomes an array of text values in column order, with SQL NULL as JSON null, so a
    // count comes back as [["5"]].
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
    exec_or_throw(conn, "begin");
    // An empty user_id means an anonymous caller: role anon and no sub claim.
    nlohmann::json claims = {{"role", who.user_id.empty() ? "anon" : "authenticated"}, {"aal", who.aal}};
    if (!who.user_id.empty()) claims["sub"] = who.user_id;
    // "set local" and set_config with true last only until the commit or rollback below, so role
    // and claims never carry into the next request or into sql().
    exec_or_throw(conn, who.user_id.empty() ? "set local role anon" : "set local role authenticated");
    std::string claims_text = claims.dump();
    const char* values[] = {claims_text.c_str()};
    PQclear(PQexecParams(conn, "select set_config('request.jwt.claims', $1, true)", 1, nullptr, values, nullptr,
                         nullptr, 0));
    http::Request req;
    req.method = call.method;
    req.path = call.path;
    req.query = call.query;
    req.body = call.body;
    req.headers = call.headers;
    if (call.method != "GET" && call.method != "HEAD" && !req.headers.count("content-type"))
        req.headers["content-type"] = "application/json";
    http::Response res = handle(conn, *schema, req, options);
    // A reply of 400 or more rolls back, so a refused write leaves no rows.
    exec_or_throw(conn, res.status >= 400 ? "rollback" : "commit");
    Reply out;
    out.status = res.status;
    out.body = res.body;
    for (auto& [k, v] : res.headers) {
        std::string lower = k;
        // Names are lower-cased so tests can look up "content-range" whatever case the handler
        // used.
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        out.headers[lower] = v;
    }
    return out;
}

} // namespace vantry::rest::testing

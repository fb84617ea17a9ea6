/*
 * Helps tests run against a real PostgreSQL cluster named by an environment URL. It connects, and
 * it runs SQL that either fails the test or throws. It creates uniquely named databases that are
 * dropped when their owner is destroyed. shared_database builds one migrated database lazily per
 * process, and begin_as opens a transaction with a local role and claims set through set_config.
 */
#include "database.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "db/migrate.h"

namespace pgtest {

Conn connect(const std::string& url) {
    Conn c(PQconnectdb(url.c_str()));
    if (PQstatus(c.get()) != CONNECTION_OK) throw std::runtime_error("cannot connect: " + std::string(PQerrorMessage(c.get())));
    return c;
}

std::string base_url() {
    const char* u = std::getenv("VANTRY_TEST_PG_URL");
    // An unset variable gives an empty string, which REQUIRE_PG and PgTest treat as "no database".
    return u ? u : "";
}

bool in_ci() {
    const char* ci = std::getenv("CI");
    // A CI variable that is set but empty counts as not in CI.
    return ci && *ci;
}

std::string run(PGconn* conn, const std::string& sql) {
    PGresult* r = PQexec(conn, sql.c_str());
    auto status = PQresultStatus(r);
    std::string out;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        ADD_FAILURE() << "SQL failed: " << PQresultErrorMessage(r) << "\n" << sql.substr(0, 300);
    } else if (status == PGRES_TUPLES_OK && PQntuples(r) > 0 && PQnfields(r) > 0) {
        out = PQgetvalue(r, 0, 0);
    }
    PQclear(r);
    return out;
}

void exec_or_throw(PGconn* conn, const std::string& sql) {
    PGresult* r = PQexec(conn, sql.c_str());
    auto status = PQresultStatus(r);
    // The message is copied before PQclear frees the result that owns it.
    std::string err = PQresultErrorMessage(r);
    PQclear(r);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) throw std::runtime_error(err + " in: " + sql.substr(0, 200));
}

namespace {
std::atomic<int> made{0};
} // namespace

FreshDatabase::FreshDatabase(const std::string& prefix)
    : name_(prefix + "_" + std::to_string(::getpid()) + "_" + std::to_string(made++)) {
    auto admin = pgtest::connect(base_url());
    // A process that died before dropping its database may have had this process's number.
    exec_or_throw(admin.get(), "drop database if exists " + name_ + " with (force)");
    exec_or_throw(admin.get(), "create database " + name_);
}

FreshDatabase::~FreshDatabase() {
    // Unlike the constructor, nothing here throws or reports: neither the connection nor the drop
    // result is checked.
    Conn admin(PQconnectdb(base_url().c_str()));
    PQclear(PQexec(admin.get(), ("drop database if exists " + name_ + " with (force)").c_str()));
}

std::string FreshDatabase::url(const std::string& user) const {
    auto base = base_url();
    return base + (base.find('?') == std::string::npos ? "?" : "&") + "dbname=" + name_ + (user.empty() ? "" : "&user=" + user);
}

void FreshDatabase::migrate() const {
    auto conn = connect();
    // The server's own migrator. Roles are shared by the whole cluster: one process at a time.
    exec_or_throw(conn.get(), "select pg_advisory_lock(7431)");
    try {
        vantry::db::migrate(conn.get(), VANTRY_SQL_DIR);
    } catch (const std::exception& e) { throw std::runtime_error("migration failed: " + std::string(e.what())); }
    // If migrate throws, this unlock is skipped. The advisory lock is held by the session, so it
    // is released when conn closes at the end of the call.
    exec_or_throw(conn.get(), "select pg_advisory_unlock(7431)");
}

const FreshDatabase& shared_database() {
    // The lambda runs once, under the language's thread-safe static initialisation. The
    // unique_ptr's destructor drops the database at process exit.
    static const auto db = [] {
        try {
            auto made_db = std::make_unique<FreshDatabase>("vantry_platform");
            made_db->migrate();
            return made_db;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "cannot make the test database: %s\n", e.what());
            std::abort();
        }
    }();
    return *db;
}

void begin_as(PGconn* conn, const std::string& role, const std::string& claims_json) {
    run(conn, "begin");
    run(conn, "set local role " + role);
    const char* values[] = {claims_json.c_str()};
    PGresult* r =
        PQexecParams(conn, "select set_config('request.jwt.claims', $1, true)", 1, nullptr, values, nullptr, nullptr, 0);
    if (PQresultStatus(r) != PGRES_TUPLES_OK) ADD_FAILURE() << PQresultErrorMessage(r);
    PQclear(r);
}

std::string user_claims(const std::string& id, const std::string& aal) {
    // id and aal are spliced without JSON escaping, so they must not contain quotes or
    // backslashes.
    return R"({"sub":")" + id + R"(","role":"authenticated","aal":")" + aal + R"("})";
}

} // namespace pgtest

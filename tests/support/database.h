#pragma once
// Databases of their own in the run's PostgreSQL (VANTRY_TEST_PG_URL, a superuser URL): made for a test,
// a suite or a process, dropped afterwards, with the migrations of server/sql applied when asked.
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <memory>
#include <string>

#include "db/connection.h"

namespace pgtest {

// A connection closed when its owner goes: the server's own handle.
using Conn = vantry::db::Connection;

// Connects; throws with libpq's message when the connection fails.
Conn connect(const std::string& url);

// VANTRY_TEST_PG_URL, or empty when the run names no database.
std::string base_url();
// A CI run that names no database has lost its database tests, which is a failure, not a skip.
bool in_ci();

// Runs SQL (several statements allowed, no parameters); fails the test on error and returns the result text
// of the first cell, if any.
std::string run(PGconn* conn, const std::string& sql);
// Runs SQL; throws on error.
void exec_or_throw(PGconn* conn, const std::string& sql);

class FreshDatabase {
public:
    // Creates an empty database whose name starts with prefix; throws when the cluster refuses.
    explicit FreshDatabase(const std::string& prefix);
    // Drops it, forcing out the connections still open.
    ~FreshDatabase();
    FreshDatabase(const FreshDatabase&) = delete;
    FreshDatabase& operator=(const FreshDatabase&) = delete;

    const std::string& name() const { return name_; }
    // The database's URL, logged in as user (empty: the run's superuser).
    std::string url(const std::string& user = "") const;
    Conn connect(const std::string& user = "") const { return pgtest::connect(url(user)); }
    // Applies every numbered migration of server/sql in name order as the superuser; throws on error.
    void migrate() const;

private:
    std::string name_;
};

// One migrated database for the whole test process, made on first use and dropped at exit; aborts when it
// cannot be made. Only with VANTRY_TEST_PG_URL set (see REQUIRE_PG).
const FreshDatabase& shared_database();

// Opens a request transaction as the server does: role and claims for this transaction only.
void begin_as(PGconn* conn, const std::string& role, const std::string& claims_json);
std::string user_claims(const std::string& id, const std::string& aal = "aal1");

} // namespace pgtest

// Skips the test when the run names no database, fails it when CI is set.
#define REQUIRE_PG()                                                                                                             \
    do {                                                                                                                         \
        if (pgtest::base_url().empty()) {                                                                                        \
            if (pgtest::in_ci()) FAIL() << "VANTRY_TEST_PG_URL must be set when CI is set";                                      \
            GTEST_SKIP() << "VANTRY_TEST_PG_URL is not set";                                                                     \
        }                                                                                                                        \
    } while (0)

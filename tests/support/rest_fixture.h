#pragma once
// A database of its own for each suite: the migrations applied as superuser, two users, and calls to
// handle() made the way the server makes them (one transaction, role authenticated, claims set).
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "database.h"
#include "rest/rest.h"
#include "rest/schema.h"

namespace vantry::rest::testing {

struct Call {
    std::string method = "GET";
    std::string path;
    std::string query;
    std::string body;
    std::map<std::string, std::string> headers;
};

// Encodes parameters as the client's URLSearchParams does (space as '+', all but A-Za-z0-9*-._ escaped).
std::string form(const std::vector<std::pair<std::string, std::string>>& params);

struct Reply {
    int status = 0;
    std::string body;
    std::map<std::string, std::string> headers;
    nlohmann::json json() const;
};

inline Call rpc(const std::string& name, const nlohmann::json& body) { return Call{"POST", "/rpc/" + name, "", body.dump(), {}}; }

struct Principal {
    std::string user_id; // empty: anon
    std::string aal = "aal1";
};

class PgTest : public ::testing::Test {
public:
    static void SetUpTestSuite();
    static void TearDownTestSuite();

protected:
    void SetUp() override;

    // Runs SQL as the superuser outside any request; fails the test on error.
    static nlohmann::json sql(const std::string& query);
    static void reload_schema();
    Reply request(const Principal& who, const Call& call, Options options = {});
    Reply as_a(const Call& call) { return request(Principal{user_a}, call); }
    Reply as_b(const Call& call) { return request(Principal{user_b}, call); }
    // Change feeds log changes only for tables some feed listens to: this makes one listen to every table.
    static void listen_to_every_table();

    static inline std::unique_ptr<pgtest::FreshDatabase> fresh_db;
    static inline pgtest::Conn conn;
    static inline std::string database;
    static inline std::string user_a, user_b;
    static inline std::shared_ptr<const SchemaCache> schema;
    static inline std::string skip_reason;
    static inline std::string setup_error;

private:
    static void prepare();
};

} // namespace vantry::rest::testing

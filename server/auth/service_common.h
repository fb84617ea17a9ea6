#pragma once
// What the /auth/v1 endpoints share: replies in the auth module's shape, one transaction per
// request (in_transaction), the user and session replies, and the caller check of the signed-in endpoints. Each
// endpoint lives in auth/endpoint_<name>.cpp with its SQL.
#include <nlohmann/json.hpp>

#include <optional>
#include <string>

#include "core/authenticator.h"
#include "config/settings.h"
#include "db/pool.h"
#include "http/message.h"

namespace vantry::auth {

long long now_s();

http::Response with_version(http::Response r);
http::Response error(int status, const std::string& code, const std::string& message);
http::Response ok(const nlohmann::json& body, int status = 200);
http::Response db_down();
// A query that failed: 503 when the database is out of reach, else a logged 500 that names nothing.
http::Response db_failed(const db::Result& r, const char* doing);
// A failure of the server itself (a crypto call, say): logged, answered as a 500 that names nothing.
http::Response internal_failure(const char* doing);

// A transaction on a leased connection, rolled back unless committed.
class Tx {
public:
    explicit Tx(PGconn* c);
    ~Tx();
    bool started() const { return ok_; }
    bool commit();

private:
    PGconn* c_;
    bool ok_ = false, done_ = false;
};

// Leases a connection and begins a transaction on it; `then(c, tx)` runs in it and commits what it
// keeps. A database out of reach answers db_down().
template <class Then>
http::Response in_transaction(db::Pool& pool, Then&& then) {
    auto lease = pool.acquire();
    if (!lease) return db_down();
    Tx tx(lease.get());
    if (!tx.started()) return db_down();
    return then(lease.get(), tx);
}

std::optional<nlohmann::json> parse_object(const std::string& body);
std::string str_field(const nlohmann::json& j, const char* key);
// An address as typed, without the white space around it. Letter case is left to the database
// (auth.email_key), so every comparison of addresses follows one rule, the unique index's.
std::string trim_address(std::string s);
bool is_uuid(const std::string& s);

// The user as the client reads it, factors included; nullopt when the user is gone or a query failed.
std::optional<nlohmann::json> user_json(PGconn* c, const std::string& user_id);

// Issues an access token and a new refresh token for a session and builds the session reply.
std::optional<nlohmann::json> session_reply(PGconn* c, const config::Settings& s, const std::string& session_id);

// Consumes a mailed token row (already locked) and opens a session for its user.
std::optional<nlohmann::json> sign_in(PGconn* c, const config::Settings& s, const std::string& token_id,
                                      const std::string& user_id);

// A refusal of the authenticator in the shape the client's auth module reads.
http::Response refused(const core::Refusal& why);

// Leases a connection and confirms the caller's open session on it; `then(c, caller)` runs only for a
// signed-in user, on that connection.
template <class Then>
http::Response as_live_caller(db::Pool& pool, const core::Authenticator& authenticator, const http::Request& r, Then&& then) {
    auto who = authenticator.from_request(r, {.bearer_only = true, .users_only = true, .confirm_session = false});
    if (who.refused()) return refused(who.refusal);
    auto lease = pool.acquire();
    if (!lease) return db_down();
    core::Authenticator::confirm(lease.get(), who);
    if (who.refused()) return refused(who.refusal);
    return then(lease.get(), who);
}

} // namespace vantry::auth

/*
 * Builds the replies the /auth/v1 endpoints send and holds the steps they share: a Tx wraps one
 * transaction on a leased connection, sign_in consumes a mailed token and opens a session,
 * session_reply mints the access and refresh tokens for it, and user_json builds the user object
 * that reply embeds. The database helpers run on the caller's connection inside its transaction
 * and report failure as nullopt, so the caller returns without commit and Tx rolls the writes
 * back. Error helpers map database and authenticator failures to the statuses the client reads.
 */
#include "auth/service_common.h"

#include <chrono>
#include <regex>

#include "core/base64url.h"
#include "core/crypto.h"
#include "core/jwt.h"
#include "core/log.h"
#include "http/client_json.h"
#include "http/errors.h"

namespace vantry::auth {

using db::exec;
using db::Result;
using nlohmann::json;

long long now_s() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// error, ok and the endpoints' own replies pass through here, so each carries the API version
// header and no-store, which keeps tokens out of caches.
http::Response with_version(http::Response r) {
    r.headers.emplace_back("X-Supabase-Api-Version", "2024-01-01");
    r.headers.emplace_back("Cache-Control", "no-store");
    return r;
}

http::Response error(int status, const std::string& code, const std::string& message) {
    return with_version(http::json_error(status, code, message));
}

http::Response ok(const json& body, int status) { return with_version(http::json_reply(status, body.dump())); }

http::Response db_down() { return error(503, "database_unavailable", "The database is not reachable"); }

http::Response db_failed(const Result& r, const char* doing) {
    // A missing result or an SQLSTATE of class 08 (connection exception) means the database is out
    // of reach and gives 503; other errors are logged with what was being done.
    if (!r.res || r.sqlstate().rfind("08", 0) == 0) return db_down();
    core::log("vantry-server", doing, " failed: ", r.error());
    return error(500, "unexpected_failure", "The server failed to handle this request");
}

http::Response internal_failure(const char* doing) {
    core::log("vantry-server", doing, " failed");
    return error(500, "unexpected_failure", "The server failed to handle this request");
}

// ok_ records whether BEGIN worked; callers check started() before any query.
Tx::Tx(PGconn* c) : c_(c) { ok_ = exec(c_, "begin").ok(); }

Tx::~Tx() {
    // Leaving scope without commit rolls back, so an early return on any error drops the request's
    // writes.
    if (ok_ && !done_) exec(c_, "rollback");
}

bool Tx::commit() {
    // done_ is set even when COMMIT fails, so the destructor sends no rollback after a commit was
    // tried.
    done_ = true;
    return exec(c_, "commit").ok();
}

std::optional<json> parse_object(const std::string& body) {
    // An empty body counts as an empty object, so a missing field is then reported as a validation
    // error rather than bad_json.
    if (body.empty()) return json::object();
    auto j = http::parse_client_json(body);
    if (!j || !j.value.is_object()) return std::nullopt;
    return std::move(j.value);
}

std::string str_field(const json& j, const char* key) {
    // A missing or non-string field reads as "", which callers treat as absent.
    if (!j.contains(key) || !j[key].is_string()) return "";
    return j[key].get<std::string>();
}

std::string trim_address(std::string s) {
    auto b = s.find_first_not_of(" \t\r\n");
    auto e = s.find_last_not_of(" \t\r\n");
    return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

bool is_uuid(const std::string& s) {
    // Compiled once on first call, then reused.
    static const std::regex re("^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$");
    return std::regex_match(s, re);
}

std::optional<json> user_json(PGconn* c, const std::string& user_id) {
    auto u = exec(c,
                  "select id, email, to_json(email_confirmed_at)#>>'{}', to_json(last_sign_in_at)#>>'{}', "
                  "raw_app_meta_data::text, raw_user_meta_data::text, to_json(created_at)#>>'{}', "
                  "to_json(updated_at)#>>'{}' from auth.users where id = $1::uuid",
                  {user_id});
    if (!u.ok()) return std::nullopt;
    // A JSON null rather than nullopt tells the caller the user row is gone, which user() answers
    // with 404.
    if (u.rows() != 1) return json(nullptr);
    // to_json(...)#>>'{}' gives the timestamp as ISO text; a NULL column becomes JSON null.
    auto ts = [&](int col) -> json { return u.is_null(0, col) ? json(nullptr) : json(u.get(0, col)); };
    // Metadata is parsed with exceptions off, so text that is not JSON yields a discarded value
    // instead of throwing.
    json user = {{"id", u.get(0, 0)},
                 {"aud", "authenticated"},
                 {"role", "authenticated"},
                 {"email", u.get(0, 1)},
                 {"email_confirmed_at", ts(2)},
                 {"confirmed_at", ts(2)},
                 {"phone", ""},
                 {"last_sign_in_at", ts(3)},
                 {"app_metadata", json::parse(u.get(0, 4), nullptr, false)},
                 {"user_metadata", json::parse(u.get(0, 5), nullptr, false)},
                 {"identities", json::array()},
                 {"created_at", u.get(0, 6)},
                 {"updated_at", u.get(0, 7)},
                 {"is_anonymous", false}};
    // Ordered by created_at and then id, so factors created at the same moment keep one order.
    auto f = exec(c,
                  "select id, friendly_name, factor_type, status, to_json(created_at)#>>'{}', to_json(updated_at)#>>'{}' "
                  "from auth.mfa_factors where user_id = $1::uuid order by created_at, id",
                  {user_id});
    if (!f.ok()) return std::nullopt;
    json factors = json::array();
    for (int i = 0; i < f.rows(); ++i)
        factors.push_back({{"id", f.get(i, 0)},
                           {"friendly_name", f.is_null(i, 1) ? json(nullptr) : json(f.get(i, 1))},
                           {"factor_type", f.get(i, 2)},
                           {"status", f.get(i, 3)},
                           {"created_at", f.get(i, 4)},
                           {"updated_at", f.get(i, 5)}});
    user["factors"] = factors;
    return user;
}

// Issues an access token and a new refresh token for a session and builds the session reply.
std::optional<json> session_reply(PGconn* c, const config::Settings& s, const std::string& session_id) {
    auto q = exec(c,
                  "select s.user_id, s.aal, s.amr::text, u.email, u.raw_app_meta_data::text, u.raw_user_meta_data::text "
                  "from auth.sessions s join auth.users u on u.id = s.user_id where s.id = $1::uuid",
                  {session_id});
    if (!q.ok() || q.rows() != 1) return std::nullopt;
    // Only the token's SHA-256 is stored; the raw token leaves in this reply alone, and the
    // refresh endpoint finds it again by hashing what the client sends.
    std::string refresh = core::random_token(32);
    if (!exec(c, "insert into auth.refresh_tokens (session_id, token_hash) values ($1::uuid, $2)",
              {session_id, core::sha256_hex(refresh)})
             .ok())
        return std::nullopt;
    if (!exec(c, "update auth.sessions set updated_at = now() where id = $1::uuid", {session_id}).ok()) return std::nullopt;
    // For example iat 1000 with jwt_expiry_s 3600 gives exp 4600 and expires_in 3600.
    long long iat = now_s(), exp = iat + s.jwt_expiry_s;
    json claims = {{"iss", s.public_url + "/auth/v1"},
                   {"sub", q.get(0, 0)},
                   {"aud", "authenticated"},
                   {"exp", exp},
                   {"iat", iat},
                   {"email", q.get(0, 3)},
                   {"phone", ""},
                   {"app_metadata", json::parse(q.get(0, 4), nullptr, false)},
                   {"user_metadata", json::parse(q.get(0, 5), nullptr, false)},
                   {"role", "authenticated"},
                   {"aal", q.get(0, 1)},
                   {"amr", json::parse(q.get(0, 2), nullptr, false)},
                   {"session_id", session_id},
                   {"is_anonymous", false}};
    auto user = user_json(c, q.get(0, 0));
    // A failure after the insert returns nullopt; the caller then skips its commit, so the new
    // refresh token is rolled back with the rest.
    if (!user || user->is_null()) return std::nullopt;
    return json{{"access_token", core::jwt_sign(claims, s.jwt_secret)},
                {"token_type", "bearer"},
                {"expires_in", s.jwt_expiry_s},
                {"expires_at", exp},
                {"refresh_token", refresh},
                {"user", *user}};
}

// Consumes a mailed token row (already locked) and opens a session for its user.
std::optional<json> sign_in(PGconn* c, const config::Settings& s, const std::string& token_id, const std::string& user_id) {
    if (!exec(c, "update auth.one_time_tokens set used_at = now() where id = $1::uuid", {token_id}).ok()) return std::nullopt;
    // coalesce keeps the first confirmation time; signing in through a mailed token is what
    // confirms the address.
    if (!exec(c,
              "update auth.users set email_confirmed_at = coalesce(email_confirmed_at, now()), last_sign_in_at = now(), "
              "updated_at = now() where id = $1::uuid",
              {user_id})
             .ok())
        return std::nullopt;
    // The session starts at aal1 with one amr entry, method otp at the current epoch second.
    auto sess = exec(c,
                     "insert into auth.sessions (user_id, aal, amr) values ($1::uuid, 'aal1', "
                     "jsonb_build_array(jsonb_build_object('method', 'otp', 'timestamp', $2::bigint))) returning id",
                     {user_id, std::to_string(now_s())});
    if (!sess.ok() || sess.rows() != 1) return std::nullopt;
    return session_reply(c, s, sess.get(0, 0));
}

// A refusal of the authenticator in the shape the client's auth module reads.
http::Response refused(const core::Refusal& why) {
    switch (why.reason) {
        case core::Refusal::Reason::no_token: return error(401, "no_authorization", "This endpoint requires a Bearer token");
        case core::Refusal::Reason::not_a_user: return error(403, "bad_jwt", "invalid claim: missing sub claim");
        case core::Refusal::Reason::session_ended:
            return error(403, "session_not_found", "Session from session_id claim in JWT does not exist");
        case core::Refusal::Reason::unavailable: return db_down();
        // Any other refusal is a 403 bad_jwt carrying the authenticator's own message.
        default: return error(403, "bad_jwt", why.message);
    }
}

} // namespace vantry::auth

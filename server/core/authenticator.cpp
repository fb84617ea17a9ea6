/*
 * Turns a request or a bare token into a Principal. identify picks the token from the headers, and
 * from_token verifies it with the TokenVerifier. finish then applies the policy, borrowing a pool
 * connection for confirm when the session must be checked now. from_request finally adds the
 * client address.
 */
#include "core/authenticator.h"

#include "core/log.h"
#include "http/client_address.h"

namespace vantry::core {

namespace {

using Reason = Refusal::Reason;

Principal no_token() { return Principal::refuse(Reason::no_token, 401, "no_authorization", "No API key found in request"); }

Principal bad_token(const VerifyFailure& why) {
    return Principal::refuse(Reason::bad_token, 401, "bad_jwt",
                             why.message.empty() ? "invalid JWT: unable to parse or verify signature" : why.message);
}

// Raises (VS401) for a closed session, so the query has one outcome per standing.
const char* const standing_sql = "select auth.session_standing($1::uuid, $2::uuid, $3)";

} // namespace

void Authenticator::confirm(PGconn* conn, Principal& p) {
    // Anonymous and refused principals have no session to check, so they are left unchanged.
    if (!p.signed_in()) return;
    auto r = db::exec(conn, standing_sql, {p.session_id, p.user_id, p.aal});
    if (r.ok() && r.rows() == 1) {
        p.assurance_ok = r.get(0, 0) == "t";
        return;
    }
    // No result at all, or an SQLSTATE of class 08 (a connection failure), means the database
    // cannot answer. That is reported as 503 rather than as an ended session.
    if (!r.res || r.sqlstate().rfind("08", 0) == 0) {
        p = Principal::refuse(Reason::unavailable, 503, "database_unavailable", "The database is not reachable");
        return;
    }
    // VS401 and 22P02 (text that does not read as its type, such as a malformed uuid) are expected
    // outcomes and are not logged. Every failure that reaches this point ends as
    // session_not_found.
    if (r.sqlstate() != "VS401" && r.sqlstate() != "22P02") core::log("vantry-server", "the session check failed: ", r.error());
    p = Principal::refuse(Reason::session_ended, 401, "session_not_found", "The session has ended; sign in again");
}

Principal Authenticator::finish(Principal p, const Policy& policy) const {
    // The users_only check comes first, so an anonymous caller is refused without touching the
    // pool.
    if (p.anonymous() && policy.users_only)
        return Principal::refuse(Reason::not_a_user, 401, "no_authorization", "Sign in to use this");
    if (p.signed_in() && policy.confirm_session) {
        auto lease = pool_.acquire();
        if (!lease) return Principal::refuse(Reason::unavailable, 503, "database_unavailable", "The database is not reachable");
        confirm(lease.get(), p);
    }
    return p;
}

Principal Authenticator::from_token(std::string_view token, const Policy& policy) const {
    // An empty token becomes either an anonymous caller that still goes through finish, or a
    // no_token refusal, depending on the policy.
    if (token.empty()) return policy.no_token_is_anonymous ? finish(Principal::anonymous_caller(), policy) : no_token();
    VerifyFailure why;
    auto p = tokens_.verify(std::string(token), &why);
    if (!p) return bad_token(why);
    return finish(std::move(*p), policy);
}

Principal Authenticator::from_request(const http::Request& request, const Policy& policy) const {
    Principal p = identify(request, policy);
    // The address is set after identify, so refusals carry the client address too.
    p.client = http::client_address(request, trusted_proxies_);
    return p;
}

Principal Authenticator::identify(const http::Request& request, const Policy& policy) const {
    auto bearer = bearer_token(request);
    if (policy.bearer_only) return from_token(bearer.value_or(""), policy);
    auto apikey = request.header("apikey");
    bool has_key = apikey && !apikey->empty();
    // A present apikey must verify even when a bearer token is also sent, and the bearer token
    // then takes precedence.
    if (has_key && !tokens_.verify(*apikey)) return Principal::refuse(Reason::bad_key, 401, "bad_jwt", "Invalid API key");
    if (bearer && !bearer->empty()) return from_token(*bearer, policy);
    if (has_key) return from_token(*apikey, policy);
    // An Authorization header without a bearer token never counts as anonymous.
    if (request.header("authorization")) return no_token();
    return from_token("", policy);
}

} // namespace vantry::core

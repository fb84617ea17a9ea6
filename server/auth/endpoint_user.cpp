// GET /user and POST /logout (scope local, others or global).
#include "auth/auth_service.h"
#include "auth/service_common.h"

#include "http/url.h"

namespace vantry::auth {

using db::exec;
using db::Result;
using nlohmann::json;

http::Response AuthService::user(const http::Request& r) {
    // The caller needs a user's bearer token whose session the database still shows open; the
    // query then runs on the connection that check leased.
    return as_live_caller(pool_, authenticator_, r, [&](PGconn* c, const core::Principal& id) {
        auto u = user_json(c, id.user_id);
        if (!u) return internal_failure("reading the user");
        // A valid token whose user row is gone gets 404 here, while a failed query is a 500.
        if (u->is_null()) return error(404, "user_not_found", "User from sub claim in JWT does not exist");
        return ok(*u);
    });
}

http::Response AuthService::logout(const http::Request& r) {
    // With no scope the call ends every open session of the user.
    std::string scope = http::query_param(r.query, "scope").value_or("global");
    if (scope != "global" && scope != "local" && scope != "others")
        return error(400, "validation_failed", "scope must be global, local or others");
    return as_live_caller(pool_, authenticator_, r, [&](PGconn* c, const core::Principal& id) {
        // local ends the caller's own session, others ends the user's other open sessions and
        // leaves this one, global ends all open sessions of the user; none runs in a transaction.
        Result done = scope == "local"
                          ? exec(c, "update auth.sessions set revoked_at = now() where id = $1::uuid", {id.session_id})
                      : scope == "others"
                          ? exec(c,
                                 "update auth.sessions set revoked_at = now() where user_id = $1::uuid and id <> $2::uuid "
                                 "and revoked_at is null",
                                 {id.user_id, id.session_id})
                          : exec(c, "update auth.sessions set revoked_at = now() where user_id = $1::uuid and revoked_at is null",
                                 {id.user_id});
        if (!done.ok()) return db_failed(done, "signing out");
        http::Response res;
        res.status = 204;
        return with_version(res);
    });
}

} // namespace vantry::auth

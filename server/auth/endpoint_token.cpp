// POST /token?grant_type=refresh_token: rotates a refresh token; a spent one seen again ends the session,
// unless a refresh spent it moments ago (two tabs, or a retry after a lost reply).
#include "auth/auth_service.h"
#include "auth/service_common.h"

#include "core/crypto.h"
#include "http/url.h"

namespace vantry::auth {

using db::exec;
using db::Result;
using nlohmann::json;

http::Response AuthService::token(const http::Request& r) {
    auto grant = http::query_param(r.query, "grant_type").value_or("");
    auto body = parse_object(r.body);
    if (!body) return error(400, "bad_json", "The request body is not a JSON object");
    if (grant != "refresh_token") return error(400, "unsupported_grant_type", "Unsupported grant type");
    std::string refresh = str_field(*body, "refresh_token");
    if (refresh.empty()) return error(400, "validation_failed", "refresh_token is required");

    return in_transaction(pool_, [&](PGconn* c, Tx& tx) -> http::Response {
        auto row = exec(c,
                        "select t.id, t.session_id, t.spent_at is not null, "
                        "(s.revoked_at is null and (s.not_after is null or s.not_after > now())), "
                        "coalesce($2::int > 0 and t.rotated_at > now() - make_interval(secs => $2::int), false) "
                        "from auth.refresh_tokens t join auth.sessions s on s.id = t.session_id "
                        "where t.token_hash = $1 for update of t, s",
                        {core::sha256_hex(refresh), std::to_string(settings_.refresh_reuse_window_s)});
        if (!row.ok()) return db_failed(row, "a token refresh");
        if (row.rows() != 1) return error(400, "refresh_token_not_found", "Invalid Refresh Token: Refresh Token Not Found");
        std::string session_id = row.get(0, 1);
        if (row.get(0, 3) != "t") return error(400, "session_expired", "Invalid Refresh Token: Session Expired");
        if (row.get(0, 2) == "t" && row.get(0, 4) == "t") {
            // The refresh that spent it just now may have lost its reply, or another tab holds the
            // same token: both go on with a new token of the same session; the winner's stays good.
            auto reply = session_reply(c, settings_, session_id);
            if (!reply) return internal_failure("opening a session");
            if (!tx.commit()) return db_down();
            return ok(*reply);
        }
        if (row.get(0, 2) == "t") {
            // A spent token seen again means it was copied: end the whole session.
            auto ended = exec(c, "update auth.sessions set revoked_at = now() where id = $1::uuid", {session_id});
            if (!ended.ok()) return db_failed(ended, "a token refresh");
            auto spent =
                exec(c, "update auth.refresh_tokens set spent_at = coalesce(spent_at, now()) where session_id = $1::uuid",
                     {session_id});
            if (!spent.ok()) return db_failed(spent, "a token refresh");
            if (!tx.commit()) return db_down();
            return error(400, "refresh_token_already_used", "Invalid Refresh Token: Already Used");
        }
        auto spent =
            exec(c, "update auth.refresh_tokens set spent_at = now(), rotated_at = now() where id = $1", {row.get(0, 0)});
        if (!spent.ok()) return db_failed(spent, "a token refresh");
        auto reply = session_reply(c, settings_, session_id);
        if (!reply) return internal_failure("opening a session");
        if (!tx.commit()) return db_down();
        return ok(*reply);
    });
}

} // namespace vantry::auth

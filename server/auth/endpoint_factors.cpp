// TOTP factors: POST /factors (enrol), /factors/{id}/challenge, /factors/{id}/verify (aal2), DELETE /factors/{id}.
#include "auth/auth_service.h"
#include "auth/service_common.h"
#include "core/log.h"

#include "core/base64url.h"
#include "auth/qr_svg.h"
#include "auth/totp.h"

namespace vantry::auth {

using db::exec;
using db::Result;
using nlohmann::json;

namespace {

// At this many failures inside the window, verify_factor answers 429 until the window has passed.
constexpr int max_factor_failures = 5; // per factor within the window below
constexpr const char* factor_failure_window = "5 minutes";
// Challenges expire 300 seconds after creation.
constexpr int challenge_lifetime_s = 300;
// enroll refuses once a user holds this many unverified factors.
constexpr int max_unverified_factors = 10;

// open; the reply when it is not theirs.
std::optional<http::Response> find_own_factor(PGconn* c, const std::string& factor_id, const core::Principal& id,
                                              Result& factor) {
    // The row lock keeps the factor's status and secret fixed until the transaction ends. Matching
    // on user_id makes another user's factor look exactly like a missing one.
    factor = exec(c, "select status, secret from auth.mfa_factors where id = $1::uuid and user_id = $2::uuid for update",
                  {factor_id, id.user_id});
    if (!factor.ok()) return db_failed(factor, "a factor request");
    if (factor.rows() != 1) return error(404, "mfa_factor_not_found", "Factor not found");
    return std::nullopt;
}

// Once the user has a verified factor, only a session that passed one may take another factor to
// verified: an older session signed in by mail alone would otherwise raise itself to aal2 with a
// factor it set up beforehand. A factor that is gone counts as not verified, so a set-up overtaken
// this way is told why. nullopt when the caller may go on.
std::optional<http::Response> new_factor_needs_aal2(PGconn* c, const std::string& factor_id, const core::Principal& id) {
    if (id.aal == "aal2") return std::nullopt;
    // bool_or over zero rows is null, so a user without verified factors yields null.
    auto v =
        exec(c, "select bool_or(f.id = $2::uuid) from auth.mfa_factors f where f.user_id = $1::uuid and f.status = 'verified'",
             {id.user_id, factor_id});
    if (!v.ok() || v.rows() != 1) return db_failed(v, "a factor request");
    // Null means no factor is verified yet, and "t" means this factor is itself one of the
    // verified ones; both may go on. Only "f", where other factors are verified but not this one,
    // is refused.
    if (v.is_null(0, 0) || v.get(0, 0) == "t") return std::nullopt;
    return error(403, "insufficient_aal", "AAL2 required to verify a new factor while another one is verified");
}

// Factor changes of one user run one after another: each locks the user's row first, and reads
// the factors only after that, in statements of their own, so none acts on a list from before
// another's commit.
std::optional<http::Response> lock_user(PGconn* c, const std::string& user_id) {
    // 404 when the user row is gone, such as an account deleted while its token is still valid.
    auto u = exec(c, "select 1 from auth.users where id = $1::uuid for update", {user_id});
    if (!u.ok()) return db_failed(u, "a factor request");
    if (u.rows() != 1) return error(404, "user_not_found", "User from sub claim in JWT does not exist");
    return std::nullopt;
}

} // namespace

http::Response AuthService::enroll(const http::Request& r) {
    auto body = parse_object(r.body);
    if (!body) return error(400, "bad_json", "The request body is not a JSON object");
    return as_live_caller(pool_, authenticator_, r, [&](PGconn* c, const core::Principal& id) {
        if (str_field(*body, "factor_type") != "totp")
            return error(422, "mfa_factor_type_not_supported", "Only TOTP factors can be enrolled");
        // A friendly_name that is missing or not a string becomes JSON null, both in the reply and
        // as SQL null.
        json name = body->contains("friendly_name") && (*body)["friendly_name"].is_string() ? (*body)["friendly_name"] : json();
        std::string issuer = str_field(*body, "issuer");
        // An empty or overlong issuer falls back to the configured one; it only goes into the
        // otpauth URI and is never stored.
        if (issuer.empty() || issuer.size() > 100) issuer = settings_.totp_issuer;

        Tx tx(c);
        if (!tx.started()) return db_down();
        // Counts and the name check come after this lock, so two concurrent enrolments cannot both
        // pass the limit.
        if (auto refused = lock_user(c, id.user_id)) return std::move(*refused);
        // Columns: email, verified count, unverified count, and whether the name is taken. A null
        // name never equals anything in SQL, so unnamed factors never conflict.
        auto u =
            exec(c,
                 "select u.email, (select count(*) from auth.mfa_factors f where f.user_id = u.id and f.status = 'verified'), "
                 "(select count(*) from auth.mfa_factors f where f.user_id = u.id and f.status = 'unverified'), "
                 "exists(select 1 from auth.mfa_factors f where f.user_id = u.id and f.friendly_name = $2) "
                 "from auth.users u where u.id = $1::uuid",
                 {id.user_id, name.is_string() ? std::optional<std::string>(name.get<std::string>()) : std::nullopt});
        if (!u.ok() || u.rows() != 1) return db_failed(u, "a factor request");
        // Any verified factor at all means only an aal2 session may add another.
        if (u.get(0, 1) != "0" && id.aal != "aal2") return error(403, "insufficient_aal", "AAL2 required to enroll a new factor");
        if (std::stoi(u.get(0, 2)) >= max_unverified_factors)
            return error(422, "too_many_enrolled_mfa_factors", "Too many unverified factors; remove some first");
        if (u.get(0, 3) == "t") return error(422, "mfa_factor_name_conflict", "A factor with this friendly name already exists");

        std::string secret = totp_new_secret();
        // The plain base32 secret leaves the server only in this reply; the database holds the
        // sealed raw bytes.
        std::string b32 = base32_encode(secret);
        auto sealed = seal(secret);
        if (!sealed) return internal_failure("sealing a factor's secret");
        auto ins =
            exec(c,
                 "insert into auth.mfa_factors (user_id, friendly_name, factor_type, status, secret) "
                 "values ($1::uuid, $2, 'totp', 'unverified', $3) returning id",
                 {id.user_id, name.is_string() ? std::optional<std::string>(name.get<std::string>()) : std::nullopt, *sealed});
        if (!ins.ok() || ins.rows() != 1) return db_failed(ins, "a factor request");
        // The reply is built only after the commit, so a client never receives a secret whose
        // factor was rolled back.
        if (!tx.commit()) return db_down();
        std::string uri = otpauth_uri(issuer, u.get(0, 0), b32);
        return ok({{"id", ins.get(0, 0)},
                   {"type", "totp"},
                   {"friendly_name", name},
                   {"totp", {{"qr_code", qr_svg(uri)}, {"secret", b32}, {"uri", uri}}}});
    });
}

http::Response AuthService::challenge(const http::Request& r, const std::string& factor_id) {
    // The body must be a JSON object even though no field of it is read.
    if (!parse_object(r.body)) return error(400, "bad_json", "The request body is not a JSON object");
    return as_live_caller(pool_, authenticator_, r, [&](PGconn* c, const core::Principal& id) {
        if (auto refused = new_factor_needs_aal2(c, factor_id, id)) return std::move(*refused);
        Result f{nullptr};
        if (auto refused = find_own_factor(c, factor_id, id, f)) return std::move(*refused);
        // Each call adds a new challenge; earlier ones stay usable until they expire or are
        // verified.
        auto ch = exec(
            c,
            "insert into auth.mfa_challenges (factor_id, expires_at) values ($1::uuid, now() + make_interval(secs => $2::int)) "
            "returning id, extract(epoch from expires_at)::bigint",
            {factor_id, std::to_string(challenge_lifetime_s)});
        if (!ch.ok() || ch.rows() != 1) return db_failed(ch, "a factor request");
        // expires_at is sent as Unix seconds, cast to bigint in SQL.
        return ok({{"id", ch.get(0, 0)}, {"type", "totp"}, {"expires_at", std::stoll(ch.get(0, 1))}});
    });
}

http::Response AuthService::verify_factor(const http::Request& r, const std::string& factor_id) {
    auto body = parse_object(r.body);
    if (!body) return error(400, "bad_json", "The request body is not a JSON object");
    std::string challenge_id = str_field(*body, "challenge_id");
    std::string code = str_field(*body, "code");
    if (!is_uuid(challenge_id) || code.empty()) return error(400, "validation_failed", "challenge_id and code are required");
    return as_live_caller(pool_, authenticator_, r, [&](PGconn* c, const core::Principal& id) {
        Tx tx(c);
        if (!tx.started()) return db_down();
        // The same order as in enroll and unenroll (user lock, then factor lock) keeps one user's
        // factor changes serialised.
        if (auto refused = lock_user(c, id.user_id)) return std::move(*refused);
        if (auto refused = new_factor_needs_aal2(c, factor_id, id)) return std::move(*refused);
        Result f{nullptr};
        if (auto refused = find_own_factor(c, factor_id, id, f)) return std::move(*refused);
        auto ch = exec(c,
                       "select verified_at is null, expires_at > now() from auth.mfa_challenges "
                       "where id = $1::uuid and factor_id = $2::uuid for update",
                       {challenge_id, factor_id});
        if (!ch.ok()) return db_failed(ch, "a factor request");
        // A challenge that was already verified, or that belongs to another factor, is reported as
        // not found.
        if (ch.rows() != 1 || ch.get(0, 0) != "t") return error(404, "mfa_challenge_not_found", "Challenge not found");
        if (ch.get(0, 1) != "t") return error(422, "mfa_challenge_expired", "Challenge has expired; create a new one");

        // Creates the state row on first use so the locked select below finds exactly one row.
        auto state =
            exec(c, "insert into auth.mfa_factor_state (factor_id) values ($1::uuid) on conflict do nothing", {factor_id});
        if (!state.ok()) return db_failed(state, "a factor request");
        // The second column is true only while the failure count has reached the limit and the
        // first failure is still inside the window; a null failed_since never gives true.
        auto st = exec(c,
                       "select last_step, failed_attempts >= $2::int and failed_since > now() - $3::interval "
                       "from auth.mfa_factor_state where factor_id = $1::uuid for update",
                       {factor_id, std::to_string(max_factor_failures), factor_failure_window});
        if (!st.ok() || st.rows() != 1) return db_failed(st, "a factor request");
        if (st.get(0, 1) == "t")
            return error(429, "too_many_requests", "Too many failed verification attempts; wait a few minutes");
        long long last_step = std::stoll(st.get(0, 0));

        // A secret that cannot be unsealed gets the same reply as a wrong code, and the failure is
        // not counted.
        auto secret = unseal(f.get(0, 1));
        if (!secret) {
            core::log("vantry-server", "a factor's secret cannot be opened (was VANTRY_JWT_SECRET changed?)");
            return error(422, "mfa_verification_failed", "Invalid TOTP code entered");
        }
        auto step = totp_match(*secret, code, now_s());
        // A step at or below last_step is a code already accepted, so it is refused as a replay
        // even inside its validity window.
        if (!step || *step <= last_step) {
            // Inside the window the count grows; after it, counting restarts at 1 from now.
            // Example: failures at 0:00 through 0:02 reach 5 and lock the factor until 5:00.
            auto counted =
                exec(c,
                     "update auth.mfa_factor_state set "
                     "failed_attempts = case when failed_since > now() - $2::interval then failed_attempts + 1 else 1 end, "
                     "failed_since = case when failed_since > now() - $2::interval then failed_since else now() end "
                     "where factor_id = $1::uuid",
                     {factor_id, factor_failure_window});
            if (!counted.ok()) return db_failed(counted, "a factor request");
            // Committed despite the error reply, so the failure count persists.
            if (!tx.commit()) return db_down();
            return error(422, "mfa_verification_failed", "Invalid TOTP code entered");
        }
        bool was_new = f.get(0, 0) == "unverified";
        // The && chain stops at the first statement that fails, leaving the transaction
        // uncommitted and answering 500.
        bool done =
            exec(c,
                 "update auth.mfa_factor_state set last_step = $2::bigint, failed_attempts = 0, failed_since = null "
                 "where factor_id = $1::uuid",
                 {factor_id, std::to_string(*step)})
                .ok() &&
            exec(c, "update auth.mfa_challenges set verified_at = now() where id = $1::uuid", {challenge_id}).ok() &&
            exec(c, "update auth.mfa_factors set status = 'verified', updated_at = now() where id = $1::uuid", {factor_id})
                .ok() &&
            // Set-ups left unfinished, here or in other sessions, could otherwise be verified later.
            (!was_new ||
             exec(c, "delete from auth.mfa_factors where user_id = $1::uuid and status = 'unverified'", {id.user_id}).ok()) &&
            exec(c,
                 "update auth.sessions set aal = 'aal2', amr = jsonb_build_array(jsonb_build_object('method', 'totp', "
                 "'timestamp', $2::bigint)) || (select coalesce(jsonb_agg(e), '[]'::jsonb) from jsonb_array_elements(amr) e "
                 "where e->>'method' <> 'totp') where id = $1::uuid",
                 {id.session_id, std::to_string(now_s())})
                .ok() &&
            // The session's earlier refresh tokens would hand out the new level too; rotate them away,
            // those a refresh spent just now included.
            exec(c,
                 "update auth.refresh_tokens set spent_at = coalesce(spent_at, now()), rotated_at = null "
                 "where session_id = $1::uuid and (spent_at is null or rotated_at is not null)",
                 {id.session_id})
                .ok();
        if (!done) return internal_failure("verifying a factor");
        // Built inside the same transaction, so the reply already reflects aal2; if the commit
        // then fails, the client gets db_down instead of the new tokens.
        auto reply = session_reply(c, settings_, id.session_id);
        if (!reply) return internal_failure("opening a session");
        if (!tx.commit()) return db_down();
        return ok(*reply);
    });
}

http::Response AuthService::unenroll(const http::Request& r, const std::string& factor_id) {
    return as_live_caller(pool_, authenticator_, r, [&](PGconn* c, const core::Principal& id) {
        Tx tx(c);
        if (!tx.started()) return db_down();
        if (auto refused = lock_user(c, id.user_id)) return std::move(*refused);
        Result f{nullptr};
        if (auto refused = find_own_factor(c, factor_id, id, f)) return std::move(*refused);
        // Unverified factors may be removed by any live session; a verified one needs aal2.
        if (f.get(0, 0) == "verified" && id.aal != "aal2")
            return error(403, "insufficient_aal", "AAL2 required to unenroll a verified factor");
        auto removed = exec(c, "delete from auth.mfa_factors where id = $1::uuid", {factor_id});
        if (!removed.ok()) return db_failed(removed, "a factor request");
        if (!tx.commit()) return db_down();
        return ok({{"id", factor_id}});
    });
}

} // namespace vantry::auth

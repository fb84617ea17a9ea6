// GET /verify (the mailed link) and POST /verify (the mailed code or a link's token hash): a session.
#include "auth/auth_service.h"
#include "auth/service_common.h"
#include "auth/sign_in_limits.h"

#include "core/crypto.h"
#include "http/url.h"

namespace vantry::auth {

using db::exec;
using db::Result;
using nlohmann::json;

namespace {

// Wrong codes allowed per mailed token before verify_code treats it as expired; the count lives in
// failed_attempts, so it holds across instances.
constexpr int max_code_attempts = 5; // per mailed code

} // namespace

// Answers the mailed link with a 303 to the token's stored redirect, carrying the session or an
// error in the fragment, so the page reads the outcome without another request.
http::Response AuthService::verify_link(const http::Request& r) {
    auto token = http::query_param(r.query, "token");
    auto type = http::query_param(r.query, "type").value_or("magiclink");
    if (!token || token->empty()) return error(400, "validation_failed", "The link has no token");
    if (type != "magiclink" && type != "email" && type != "signup")
        return error(400, "validation_failed", "Unsupported verification type");

    // The fragment follows '#', so browsers keep it out of the request to the target; no-referrer
    // asks them not to pass on this address, which carries the token.
    auto redirect_to = [](std::string target, const std::string& fragment) {
        http::Response res;
        res.status = 303;
        res.headers.emplace_back("Location", target + "#" + fragment);
        res.headers.emplace_back("Referrer-Policy", "no-referrer");
        res.headers.emplace_back("Content-Type", "application/json; charset=utf-8");
        res.body = "{}";
        return with_version(res);
    };
    auto failed = [&](const std::string& target) {
        return redirect_to(target, "error=access_denied&error_code=otp_expired&error_description=" +
                                       http::percent_encode("Email link is invalid or has expired"));
    };

    return in_transaction(pool_, [&](PGconn* c, Tx& tx) -> http::Response {
        auto row = exec(c,
                        "select id, user_id, redirect_to, (used_at is null and expires_at > now()) "
                        "from auth.one_time_tokens where link_hash = $1 for update",
                        {core::sha256_hex(*token)});
        if (!row.ok()) return db_failed(row, "a sign-in");
        // An unknown token has no stored target, so the error goes to the root of the public
        // address.
        if (row.rows() != 1) return failed(settings_.public_url + "/");
        std::string target = row.get(0, 2);
        // Used or expired tokens still go back to their own target with the error; FOR UPDATE
        // makes a second click wait for the first one's commit and then see used_at set.
        if (row.get(0, 3) != "t") return failed(target);
        auto reply = sign_in(c, settings_, row.get(0, 0), row.get(0, 1));
        if (!reply) return internal_failure("opening a session");
        if (!tx.commit()) return db_down();
        const json& s = *reply;
        // The session fields go out as a query-style string in the fragment; type is always
        // magiclink here, whatever type the link named.
        return redirect_to(target, "access_token=" + s["access_token"].get<std::string>() +
                                       "&expires_at=" + std::to_string(s["expires_at"].get<long long>()) +
                                       "&expires_in=" + std::to_string(s["expires_in"].get<long long>()) + "&refresh_token=" +
                                       s["refresh_token"].get<std::string>() + "&token_type=bearer&type=magiclink");
    });
}

http::Response AuthService::verify_code(const http::Request& r) {
    auto body = parse_object(r.body);
    if (!body) return error(400, "bad_json", "The request body is not a JSON object");
    std::string type = str_field(*body, "type");
    if (type != "email" && type != "magiclink" && type != "signup")
        return error(400, "validation_failed", "Unsupported verification type");
    auto expired = [] { return error(403, "otp_expired", "Token has expired or is invalid"); };

    auto lease = pool_.acquire();
    if (!lease) return db_down();
    // The per-client limit for code checks is taken before the transaction begins, on the same
    // leased connection.
    if (auto refused = refuse_client(lease.get(), settings_, r, SignInStep::code_check)) return *refused;
    // The lambda runs at once on the leased connection; its Tx is destroyed at the lambda's end,
    // so any rollback happens before the lease goes back.
    return [&](PGconn* c) -> http::Response {
        Tx tx(c);
        if (!tx.started()) return db_down();
        std::string token_hash = str_field(*body, "token_hash");
        // A link's token hash signs in without an address or code; the SQL already filters used
        // and expired rows, so any miss gets the same 403.
        if (!token_hash.empty()) {
            auto row = exec(c,
                            "select id, user_id from auth.one_time_tokens where link_hash = $1 and used_at is null "
                            "and expires_at > now() for update",
                            {core::sha256_hex(token_hash)});
            if (!row.ok()) return db_failed(row, "a sign-in");
            if (row.rows() != 1) return expired();
            auto reply = sign_in(c, settings_, row.get(0, 0), row.get(0, 1));
            if (!reply) return internal_failure("opening a session");
            if (!tx.commit()) return db_down();
            return ok(*reply);
        }

        std::string email = trim_address(str_field(*body, "email"));
        std::string code = str_field(*body, "token");
        if (email.empty() || code.empty()) return error(400, "validation_failed", "email and token are required");
        // Only the newest live token of the address is checked, so an older code stops working
        // once a new one is mailed; addresses are matched through auth.email_key.
        auto row = exec(c,
                        "select t.id, t.user_id, t.code_hash, t.failed_attempts from auth.one_time_tokens t "
                        "join auth.users u on u.id = t.user_id where lower(u.email) = auth.email_key($1) and t.used_at is null "
                        "and t.expires_at > now() order by t.created_at desc limit 1 for update of t",
                        {email});
        if (!row.ok()) return db_failed(row, "a sign-in");
        if (row.rows() != 1) return expired();
        std::string id = row.get(0, 0), user_id = row.get(0, 1);
        // Enough wrong guesses end the code, so six digits cannot be walked; the mail's link, a secret
        // nobody can guess, still works, so a stranger's guesses never lock its owner out.
        if (std::stoi(row.get(0, 3)) >= max_code_attempts) return expired();
        std::string want = row.get(0, 2);
        // The stored hash is of an HMAC keyed with the JWT secret over user id, colon and code, so
        // user u1 with code 123456 hashes the HMAC of "u1:123456"; the constant-time compare keeps
        // timing from showing how much matched.
        std::string got = core::sha256_hex(core::hmac_sha256(settings_.jwt_secret, user_id + ":" + code));
        if (!core::constant_time_equal(want, got)) {
            // The wrong guess is counted and committed, so the count survives the 403; with the
            // check above, a code with five failures is refused before any compare.
            auto counted =
                exec(c, "update auth.one_time_tokens set failed_attempts = failed_attempts + 1 where id = $1::uuid", {id});
            if (!counted.ok()) return db_failed(counted, "a sign-in");
            if (!tx.commit()) return db_down();
            return expired();
        }
        auto reply = sign_in(c, settings_, id, user_id);
        if (!reply) return internal_failure("opening a session");
        if (!tx.commit()) return db_down();
        return ok(*reply);
    }(lease.get());
}

} // namespace vantry::auth

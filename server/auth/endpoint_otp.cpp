// POST /otp: the sign-in mail with a link and a code; makes the user when asked.
#include "auth/auth_service.h"
#include "auth/service_common.h"
#include "auth/sign_in_limits.h"
#include "core/log.h"

#include "core/base64url.h"
#include "core/crypto.h"
#include "auth/redirects.h"
#include "http/url.h"

namespace vantry::auth {

using db::exec;
using db::Result;
using nlohmann::json;

namespace {

// Draws six digits uniformly from the secure random generator.
std::string six_digit_code() {
    // Rejection sampling keeps every code equally likely.
    for (;;) {
        auto b = core::random_bytes(4);
        std::uint32_t v = 0;
        for (unsigned char c : b) v = (v << 8) | c;
        // 4294000000 is 4294 × 1000000, the largest multiple of a million under 2^32, so each
        // remainder below it occurs exactly 4294 times.
        if (v >= 4294000000u) continue;
        auto s = std::to_string(v % 1000000u);
        // Left-pads with zeros: 4821 becomes "004821".
        return std::string(6 - s.size(), '0') + s;
    }
}

} // namespace

http::Response AuthService::otp(const http::Request& r) {
    auto body = parse_object(r.body);
    if (!body) return error(400, "bad_json", "The request body is not a JSON object");
    // Only a body with phone and no email gets this error; a body with both goes on with the
    // email.
    if (body->contains("phone") && !body->contains("email"))
        return error(400, "phone_provider_disabled", "Sign-in by phone is not available");
    std::string email = trim_address(str_field(*body, "email"));
    if (!plausible_email(email)) return error(400, "validation_failed", "A valid email address is required");
    std::string redirect = http::query_param(r.query, "redirect_to").value_or("");
    if (redirect.empty()) redirect = settings_.public_url;
    if (!redirect_allowed(redirect, settings_.allowed_redirects))
        return error(400, "validation_failed", "redirect_to is not an allowed address");
    // The fragment is stripped only after the allow-list check, so the check sees the address as
    // given.
    if (auto hash = redirect.find('#'); hash != std::string::npos) redirect.resize(hash);
    // Defaults to true; only a literal boolean false turns it off, and "false" as a string still
    // creates the user.
    bool create_user =
        !body->contains("create_user") || !(*body)["create_user"].is_boolean() || (*body)["create_user"].get<bool>();
    json data = body->contains("data") && (*body)["data"].is_object() ? (*body)["data"] : json::object();
    // The data goes into every access token of the account, so a large one would make them too big to send.
    if (data.dump().size() > settings_.user_metadata_max_bytes)
        return error(400, "validation_failed",
                     "The account data (data) may be at most " + std::to_string(settings_.user_metadata_max_bytes) +
                         " bytes of JSON");

    auto send = [&](PGconn* c, Tx& tx) -> http::Response {
        if (create_user) {
            // The conflict target is the lowercased address, so an existing account is left as it
            // is and its metadata is not overwritten.
            auto ins = exec(c,
                            "insert into auth.users (email, raw_user_meta_data) values (auth.email_key($1), $2::jsonb) "
                            "on conflict ((lower(email))) do nothing",
                            {email, data.dump()});
            if (!ins.ok()) {
                core::log("vantry-server", "creating a user failed: ", ins.error());
                return error(500, "unexpected_failure", "The account could not be created");
            }
        }
        auto u = exec(c, "select id, email from auth.users where lower(email) = auth.email_key($1) for update", {email});
        if (!u.ok()) return db_failed(u, "the sign-in mail");
        // No row is possible only when create_user was false and no account exists.
        if (u.rows() != 1) return error(422, "otp_disabled", "Signups not allowed for otp");
        std::string user_id = u.get(0, 0), address = u.get(0, 1);

        // The having clause returns a row only while the newest token is younger than the
        // interval, and the value is the seconds left, rounded up. Example: a 60-second interval
        // and a mail sent 45.2 seconds ago gives 15.
        auto recent = exec(c,
                           "select ceil(extract(epoch from (max(created_at) + make_interval(secs => $2::int) - now())))::int "
                           "from auth.one_time_tokens where user_id = $1::uuid "
                           "having max(created_at) > now() - make_interval(secs => $2::int)",
                           {user_id, std::to_string(settings_.mail_interval_s)});
        if (!recent.ok()) return db_failed(recent, "the sign-in mail");
        if (recent.rows() == 1)
            return error(429, "over_email_send_rate_limit",
                         "For security purposes, you can only request this after " + recent.get(0, 0) + " seconds.");

        // Only the newest mail's link and code work.
        auto spent =
            exec(c, "update auth.one_time_tokens set used_at = now() where user_id = $1::uuid and used_at is null", {user_id});
        if (!spent.ok()) return db_failed(spent, "the sign-in mail");
        std::string link_token = core::random_token(32), code = six_digit_code();
        auto ins = exec(c,
                        "insert into auth.one_time_tokens (user_id, link_hash, code_hash, redirect_to, expires_at) "
                        "values ($1::uuid, $2, $3, $4, now() + make_interval(secs => $5::int))",
                        {user_id, core::sha256_hex(link_token),
                         core::sha256_hex(core::hmac_sha256(settings_.jwt_secret, user_id + ":" + code)), redirect,
                         std::to_string(settings_.otp_expiry_s)});
        if (!ins.ok()) return db_failed(ins, "the sign-in mail");

        mail::Mail mail;
        mail.to = address;
        mail.subject = "Your Vantry sign-in link";
        mail.link = settings_.public_url + "/auth/v1/verify?token=" + link_token + "&type=magiclink";
        mail.code = code;
        // Rounds up: 600 seconds gives 10 minutes, 90 seconds gives 2.
        long minutes = (settings_.otp_expiry_s + 59) / 60;
        mail.text = "Sign in to Vantry\n\nOpen this link to sign in:\n" + mail.link + "\n\nOr enter this code: " + code +
                    "\n\nThe link and the code work once and expire in " + std::to_string(minutes) +
                    " minutes. If you did not ask to sign in, ignore this mail.\n";
        mail.html = "<p>Sign in to Vantry</p><p><a href=\"" + mail.link + "\">Sign in</a></p><p>Or enter this code: <b>" + code +
                    "</b></p><p>The link and the code work once and expire in " + std::to_string(minutes) +
                    " minutes. If you did not ask to sign in, ignore this mail.</p>";
        // Sending happens before the commit; when it fails, nothing here is committed.
        if (!mailer_.send(mail)) return error(500, "email_send_failed", "Error sending the sign-in email");
        if (!tx.commit()) return db_down();
        return ok(json::object());
    };

    auto lease = pool_.acquire();
    if (!lease) return db_down();
    PGconn* c = lease.get();
    // Both client and mail refusals are checked on the leased connection before any transaction
    // begins.
    if (auto refused = refuse_client(c, settings_, r, SignInStep::mail_request)) return *refused;
    if (auto refused = refuse_mail(c, settings_)) return *refused;
    // The transaction is scoped to this lambda, so it has ended on the connection before
    // give_back_mail runs there.
    http::Response res = [&] {
        Tx tx(c);
        if (!tx.started()) return db_down();
        return send(c, tx);
    }();
    // Every reply other than 200 calls give_back_mail, including a rate-limit reply, a failed
    // send, or a database error.
    if (res.status != 200) give_back_mail(c, settings_);
    return res;
}

} // namespace vantry::auth

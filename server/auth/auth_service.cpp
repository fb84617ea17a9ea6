#include "auth/auth_service.h"

#include <openssl/evp.h>

#include <chrono>
#include <iostream>
#include <regex>

#include "auth/base64url.h"
#include "auth/jwt.h"
#include "auth/qr_svg.h"
#include "auth/redirects.h"
#include "auth/totp.h"
#include "http/errors.h"
#include "http/url.h"
#include "http/client_json.h"

namespace vantry::auth {

using nlohmann::json;
using db::exec;
using db::Result;

namespace {

constexpr int max_code_attempts = 5;         // per mailed code
constexpr int max_factor_failures = 5;       // per factor within the window below
constexpr const char* factor_failure_window = "5 minutes";
constexpr int challenge_lifetime_s = 300;
constexpr int max_unverified_factors = 10;

long long now_s() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

http::Response with_version(http::Response r) {
    r.headers.emplace_back("X-Supabase-Api-Version", "2024-01-01");
    r.headers.emplace_back("Cache-Control", "no-store");
    return r;
}

http::Response error(int status, const std::string& code, const std::string& message) {
    return with_version(http::json_error(status, code, message));
}

http::Response ok(const json& body, int status = 200) { return with_version(http::json_reply(status, body.dump())); }

http::Response db_down() { return error(503, "database_unavailable", "The database is not reachable"); }

// A transaction on a leased connection, rolled back unless committed.
class Tx {
public:
    explicit Tx(PGconn* c) : c_(c) { ok_ = exec(c_, "begin").ok(); }
    ~Tx() {
        if (ok_ && !done_) PQclear(PQexec(c_, "rollback"));
    }
    bool started() const { return ok_; }
    bool commit() {
        done_ = true;
        return exec(c_, "commit").ok();
    }

private:
    PGconn* c_;
    bool ok_ = false, done_ = false;
};

std::optional<json> parse_object(const std::string& body) {
    if (body.empty()) return json::object();
    auto j = http::parse_client_json(body);
    if (!j || !j.value.is_object()) return std::nullopt;
    return std::move(j.value);
}

std::string str_field(const json& j, const char* key) {
    if (!j.contains(key) || !j[key].is_string()) return "";
    return j[key].get<std::string>();
}

std::string trim_lower(std::string s) {
    auto b = s.find_first_not_of(" \t\r\n");
    auto e = s.find_last_not_of(" \t\r\n");
    s = b == std::string::npos ? "" : s.substr(b, e - b + 1);
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool is_uuid(const std::string& s) {
    static const std::regex re("^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$");
    return std::regex_match(s, re);
}

std::string six_digit_code() {
    // Rejection sampling keeps every code equally likely.
    for (;;) {
        auto b = random_bytes(4);
        std::uint32_t v = 0;
        for (unsigned char c : b) v = (v << 8) | c;
        if (v >= 4294000000u) continue;
        auto s = std::to_string(v % 1000000u);
        return std::string(6 - s.size(), '0') + s;
    }
}

json user_json(PGconn* c, const std::string& user_id) {
    auto u = exec(c,
                  "select id, email, to_json(email_confirmed_at)#>>'{}', to_json(last_sign_in_at)#>>'{}', "
                  "raw_app_meta_data::text, raw_user_meta_data::text, to_json(created_at)#>>'{}', "
                  "to_json(updated_at)#>>'{}' from auth.users where id = $1::uuid",
                  {user_id});
    if (!u.ok() || u.rows() != 1) return nullptr;
    auto ts = [&](int col) -> json { return u.is_null(0, col) ? json(nullptr) : json(u.get(0, col)); };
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
    auto f = exec(c,
                  "select id, friendly_name, factor_type, status, to_json(created_at)#>>'{}', to_json(updated_at)#>>'{}' "
                  "from auth.mfa_factors where user_id = $1::uuid order by created_at, id",
                  {user_id});
    json factors = json::array();
    for (int i = 0; f.ok() && i < f.rows(); ++i)
        factors.push_back({{"id", f.get(i, 0)},
                           {"friendly_name", f.is_null(i, 1) ? json(nullptr) : json(f.get(i, 1))},
                           {"factor_type", f.get(i, 2)},
                           {"status", f.get(i, 3)},
                           {"created_at", f.get(i, 4)},
                           {"updated_at", f.get(i, 5)}});
    user["factors"] = factors;
    return user;
}

} // namespace

bool plausible_email(const std::string& email) {
    if (email.size() < 3 || email.size() > 254) return false;
    static const std::regex re(R"(^[^\s@<>(),;:\\"\[\]]+@[^\s@<>(),;:\\"\[\]]+\.[^\s@<>(),;:\\"\[\]]+$)");
    return std::regex_match(email, re);
}

AuthService::AuthService(const config::Settings& settings, db::Pool& pool, const TokenVerifier& verifier,
                         mail::Mailer& mailer)
    : settings_(settings), pool_(pool), verifier_(verifier), mailer_(mailer),
      seal_key_(hmac_sha256(settings.jwt_secret, "vantry totp secret sealing key")) {}

std::string AuthService::seal(const std::string& plain) const {
    auto iv = random_bytes(12);
    std::string out(plain.size(), '\0');
    unsigned char tag[16];
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int len = 0;
    EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, reinterpret_cast<const unsigned char*>(seal_key_.data()),
                       reinterpret_cast<const unsigned char*>(iv.data()));
    EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &len,
                      reinterpret_cast<const unsigned char*>(plain.data()), static_cast<int>(plain.size()));
    EVP_EncryptFinal_ex(ctx, nullptr, &len);
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, tag);
    EVP_CIPHER_CTX_free(ctx);
    return "v1:" + base64url_encode(iv + out + std::string(reinterpret_cast<char*>(tag), 16));
}

std::optional<std::string> AuthService::unseal(const std::string& sealed) const {
    if (sealed.rfind("v1:", 0) != 0) return std::nullopt;
    auto raw = base64url_decode(sealed.substr(3));
    if (!raw || raw->size() < 28) return std::nullopt;
    std::string iv = raw->substr(0, 12), tag = raw->substr(raw->size() - 16), ct = raw->substr(12, raw->size() - 28);
    std::string out(ct.size(), '\0');
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int len = 0;
    EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, reinterpret_cast<const unsigned char*>(seal_key_.data()),
                       reinterpret_cast<const unsigned char*>(iv.data()));
    EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &len,
                      reinterpret_cast<const unsigned char*>(ct.data()), static_cast<int>(ct.size()));
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16, tag.data());
    int good = EVP_DecryptFinal_ex(ctx, nullptr, &len);
    EVP_CIPHER_CTX_free(ctx);
    if (good != 1) return std::nullopt;
    return out;
}

namespace {

// Issues an access token and a new refresh token for a session and builds the session reply.
std::optional<json> session_reply(PGconn* c, const config::Settings& s, const std::string& session_id) {
    auto q = exec(c,
                  "select s.user_id, s.aal, s.amr::text, u.email, u.raw_app_meta_data::text, u.raw_user_meta_data::text "
                  "from auth.sessions s join auth.users u on u.id = s.user_id where s.id = $1::uuid",
                  {session_id});
    if (!q.ok() || q.rows() != 1) return std::nullopt;
    std::string refresh = random_token(32);
    if (!exec(c, "insert into auth.refresh_tokens (session_id, token_hash) values ($1::uuid, $2)",
              {session_id, sha256_hex(refresh)})
             .ok())
        return std::nullopt;
    exec(c, "update auth.sessions set updated_at = now() where id = $1::uuid", {session_id});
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
    json user = user_json(c, q.get(0, 0));
    if (user.is_null()) return std::nullopt;
    return json{{"access_token", jwt_sign(claims, s.jwt_secret)},
                {"token_type", "bearer"},
                {"expires_in", s.jwt_expiry_s},
                {"expires_at", exp},
                {"refresh_token", refresh},
                {"user", user}};
}

// Consumes a mailed token row (already locked) and opens a session for its user.
std::optional<json> sign_in(PGconn* c, const config::Settings& s, const std::string& token_id, const std::string& user_id) {
    if (!exec(c, "update auth.one_time_tokens set used_at = now() where id = $1::uuid", {token_id}).ok()) return std::nullopt;
    if (!exec(c,
              "update auth.users set email_confirmed_at = coalesce(email_confirmed_at, now()), last_sign_in_at = now(), "
              "updated_at = now() where id = $1::uuid",
              {user_id})
             .ok())
        return std::nullopt;
    auto sess = exec(c,
                     "insert into auth.sessions (user_id, aal, amr) values ($1::uuid, 'aal1', "
                     "jsonb_build_array(jsonb_build_object('method', 'otp', 'timestamp', $2::bigint))) returning id",
                     {user_id, std::to_string(now_s())});
    if (!sess.ok() || sess.rows() != 1) return std::nullopt;
    return session_reply(c, s, sess.get(0, 0));
}

} // namespace

http::Response AuthService::handle(const http::Request& r) {
    const auto& p = r.path;
    const auto& m = r.method;
    if (p == "/health" && m == "GET") return ok({{"name", "vantry-auth"}, {"status", "ok"}});
    if (p == "/otp" && m == "POST") return otp(r);
    if (p == "/verify" && m == "GET") return verify_link(r);
    if (p == "/verify" && m == "POST") return verify_code(r);
    if (p == "/token" && m == "POST") return token(r);
    if (p == "/user" && m == "GET") return user(r);
    if (p == "/logout" && m == "POST") return logout(r);
    if (p == "/factors" && m == "POST") return enroll(r);
    if (p.rfind("/factors/", 0) == 0) {
        std::string rest = p.substr(9);
        auto slash = rest.find('/');
        std::string id = rest.substr(0, slash);
        std::string action = slash == std::string::npos ? "" : rest.substr(slash);
        if (!is_uuid(id)) return error(404, "mfa_factor_not_found", "Factor not found");
        if (action == "/challenge" && m == "POST") return challenge(r, id);
        if (action == "/verify" && m == "POST") return verify_factor(r, id);
        if (action.empty() && m == "DELETE") return unenroll(r, id);
    }
    return error(404, "not_found", "No such auth endpoint");
}

http::Response AuthService::otp(const http::Request& r) {
    auto body = parse_object(r.body);
    if (!body) return error(400, "bad_json", "The request body is not a JSON object");
    if (body->contains("phone") && !body->contains("email"))
        return error(400, "phone_provider_disabled", "Sign-in by phone is not available");
    std::string email = trim_lower(str_field(*body, "email"));
    if (!plausible_email(email)) return error(400, "validation_failed", "A valid email address is required");
    std::string redirect = http::query_param(r.query, "redirect_to").value_or("");
    if (redirect.empty()) redirect = settings_.public_url;
    if (!redirect_allowed(redirect, settings_.allowed_redirects))
        return error(400, "validation_failed", "redirect_to is not an allowed address");
    if (auto hash = redirect.find('#'); hash != std::string::npos) redirect.resize(hash);
    bool create_user = !body->contains("create_user") || !(*body)["create_user"].is_boolean() ||
                       (*body)["create_user"].get<bool>();
    json data = body->contains("data") && (*body)["data"].is_object() ? (*body)["data"] : json::object();

    auto lease = pool_.acquire();
    if (!lease) return db_down();
    PGconn* c = lease.get();
    Tx tx(c);
    if (!tx.started()) return db_down();
    if (create_user) {
        auto ins = exec(c,
                        "insert into auth.users (email, raw_user_meta_data) values ($1, $2::jsonb) "
                        "on conflict ((lower(email))) do nothing",
                        {email, data.dump()});
        if (!ins.ok()) {
            std::cerr << "vantry-server: creating a user failed: " << ins.error();
            return error(500, "unexpected_failure", "The account could not be created");
        }
    }
    auto u = exec(c, "select id from auth.users where lower(email) = $1 for update", {email});
    if (!u.ok()) return db_down();
    if (u.rows() != 1) return error(422, "otp_disabled", "Signups not allowed for otp");
    std::string user_id = u.get(0, 0);

    auto recent = exec(c,
                       "select ceil(extract(epoch from (max(created_at) + make_interval(secs => $2::int) - now())))::int "
                       "from auth.one_time_tokens where user_id = $1::uuid "
                       "having max(created_at) > now() - make_interval(secs => $2::int)",
                       {user_id, std::to_string(settings_.mail_interval_s)});
    if (recent.ok() && recent.rows() == 1)
        return error(429, "over_email_send_rate_limit",
                     "For security purposes, you can only request this after " + recent.get(0, 0) + " seconds.");

    // Only the newest mail's link and code work.
    exec(c, "update auth.one_time_tokens set used_at = now() where user_id = $1::uuid and used_at is null", {user_id});
    std::string link_token = random_token(32), code = six_digit_code();
    auto ins = exec(c,
                    "insert into auth.one_time_tokens (user_id, link_hash, code_hash, redirect_to, expires_at) "
                    "values ($1::uuid, $2, $3, $4, now() + make_interval(secs => $5::int))",
                    {user_id, sha256_hex(link_token), sha256_hex(hmac_sha256(settings_.jwt_secret, user_id + ":" + code)),
                     redirect, std::to_string(settings_.otp_expiry_s)});
    if (!ins.ok()) return error(500, "unexpected_failure", "The sign-in mail could not be prepared");

    mail::Mail mail;
    mail.to = email;
    mail.subject = "Your Vantry sign-in link";
    mail.link = settings_.public_url + "/auth/v1/verify?token=" + link_token + "&type=magiclink";
    mail.code = code;
    long minutes = (settings_.otp_expiry_s + 59) / 60;
    mail.text = "Sign in to Vantry\n\nOpen this link to sign in:\n" + mail.link + "\n\nOr enter this code: " + code +
                "\n\nThe link and the code work once and expire in " + std::to_string(minutes) +
                " minutes. If you did not ask to sign in, ignore this mail.\n";
    mail.html = "<p>Sign in to Vantry</p><p><a href=\"" + mail.link + "\">Sign in</a></p><p>Or enter this code: <b>" +
                code + "</b></p><p>The link and the code work once and expire in " + std::to_string(minutes) +
                " minutes. If you did not ask to sign in, ignore this mail.</p>";
    if (!mailer_.send(mail)) return error(500, "email_send_failed", "Error sending the sign-in email");
    if (!tx.commit()) return db_down();
    return ok(json::object());
}

http::Response AuthService::verify_link(const http::Request& r) {
    auto token = http::query_param(r.query, "token");
    auto type = http::query_param(r.query, "type").value_or("magiclink");
    if (!token || token->empty()) return error(400, "validation_failed", "The link has no token");
    if (type != "magiclink" && type != "email" && type != "signup")
        return error(400, "validation_failed", "Unsupported verification type");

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

    auto lease = pool_.acquire();
    if (!lease) return db_down();
    PGconn* c = lease.get();
    Tx tx(c);
    if (!tx.started()) return db_down();
    auto row = exec(c,
                    "select id, user_id, redirect_to, (used_at is null and expires_at > now()) "
                    "from auth.one_time_tokens where link_hash = $1 for update",
                    {sha256_hex(*token)});
    if (!row.ok()) return db_down();
    if (row.rows() != 1) return failed(settings_.public_url + "/");
    std::string target = row.get(0, 2);
    if (row.get(0, 3) != "t") return failed(target);
    auto reply = sign_in(c, settings_, row.get(0, 0), row.get(0, 1));
    if (!reply || !tx.commit()) return db_down();
    const json& s = *reply;
    return redirect_to(target, "access_token=" + s["access_token"].get<std::string>() +
                                   "&expires_at=" + std::to_string(s["expires_at"].get<long long>()) +
                                   "&expires_in=" + std::to_string(s["expires_in"].get<long long>()) +
                                   "&refresh_token=" + s["refresh_token"].get<std::string>() +
                                   "&token_type=bearer&type=magiclink");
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
    PGconn* c = lease.get();
    Tx tx(c);
    if (!tx.started()) return db_down();

    std::string token_hash = str_field(*body, "token_hash");
    if (!token_hash.empty()) {
        auto row = exec(c,
                        "select id, user_id from auth.one_time_tokens where link_hash = $1 and used_at is null "
                        "and expires_at > now() for update",
                        {sha256_hex(token_hash)});
        if (!row.ok()) return db_down();
        if (row.rows() != 1) return expired();
        auto reply = sign_in(c, settings_, row.get(0, 0), row.get(0, 1));
        if (!reply || !tx.commit()) return db_down();
        return ok(*reply);
    }

    std::string email = trim_lower(str_field(*body, "email"));
    std::string code = str_field(*body, "token");
    if (email.empty() || code.empty()) return error(400, "validation_failed", "email and token are required");
    auto row = exec(c,
                    "select t.id, t.user_id, t.code_hash, t.failed_attempts from auth.one_time_tokens t "
                    "join auth.users u on u.id = t.user_id where lower(u.email) = $1 and t.used_at is null "
                    "and t.expires_at > now() order by t.created_at desc limit 1 for update of t",
                    {email});
    if (!row.ok()) return db_down();
    if (row.rows() != 1) return expired();
    std::string id = row.get(0, 0), user_id = row.get(0, 1);
    std::string want = row.get(0, 2);
    std::string got = sha256_hex(hmac_sha256(settings_.jwt_secret, user_id + ":" + code));
    if (!constant_time_equal(want, got)) {
        // Each wrong guess counts, and enough of them burn the code, so six digits cannot be walked.
        exec(c,
             "update auth.one_time_tokens set failed_attempts = failed_attempts + 1, "
             "used_at = case when failed_attempts + 1 >= $2::int then now() else used_at end where id = $1::uuid",
             {id, std::to_string(max_code_attempts)});
        if (!tx.commit()) return db_down();
        return expired();
    }
    auto reply = sign_in(c, settings_, id, user_id);
    if (!reply || !tx.commit()) return db_down();
    return ok(*reply);
}

http::Response AuthService::token(const http::Request& r) {
    auto grant = http::query_param(r.query, "grant_type").value_or("");
    auto body = parse_object(r.body);
    if (!body) return error(400, "bad_json", "The request body is not a JSON object");
    if (grant != "refresh_token") return error(400, "unsupported_grant_type", "Unsupported grant type");
    std::string refresh = str_field(*body, "refresh_token");
    if (refresh.empty()) return error(400, "validation_failed", "refresh_token is required");

    auto lease = pool_.acquire();
    if (!lease) return db_down();
    PGconn* c = lease.get();
    Tx tx(c);
    if (!tx.started()) return db_down();
    auto row = exec(c,
                    "select t.id, t.session_id, t.spent_at is not null, "
                    "(s.revoked_at is null and (s.not_after is null or s.not_after > now())) "
                    "from auth.refresh_tokens t join auth.sessions s on s.id = t.session_id "
                    "where t.token_hash = $1 for update of t, s",
                    {sha256_hex(refresh)});
    if (!row.ok()) return db_down();
    if (row.rows() != 1) return error(400, "refresh_token_not_found", "Invalid Refresh Token: Refresh Token Not Found");
    std::string session_id = row.get(0, 1);
    if (row.get(0, 3) != "t") return error(400, "session_expired", "Invalid Refresh Token: Session Expired");
    if (row.get(0, 2) == "t") {
        // A spent token seen again means it was copied: end the whole session.
        exec(c, "update auth.sessions set revoked_at = now() where id = $1::uuid", {session_id});
        exec(c, "update auth.refresh_tokens set spent_at = coalesce(spent_at, now()) where session_id = $1::uuid",
             {session_id});
        if (!tx.commit()) return db_down();
        return error(400, "refresh_token_already_used", "Invalid Refresh Token: Already Used");
    }
    exec(c, "update auth.refresh_tokens set spent_at = now() where id = $1", {row.get(0, 0)});
    auto reply = session_reply(c, settings_, session_id);
    if (!reply || !tx.commit()) return db_down();
    return ok(*reply);
}

namespace {

// The signed-in user behind a request, with a session that is still open.
std::optional<Identity> live_caller(PGconn* c, const TokenVerifier& v, const http::Request& r, http::Response* fail) {
    auto bearer = bearer_token(r);
    if (!bearer || bearer->empty()) {
        *fail = error(401, "no_authorization", "This endpoint requires a Bearer token");
        return std::nullopt;
    }
    VerifyFailure why;
    auto id = v.verify(*bearer, &why);
    if (!id) {
        *fail = error(403, "bad_jwt", why.message);
        return std::nullopt;
    }
    if (id->role != "authenticated") {
        *fail = error(403, "bad_jwt", "invalid claim: missing sub claim");
        return std::nullopt;
    }
    auto s = exec(c,
                  "select 1 from auth.sessions where id = $1::uuid and user_id = $2::uuid and revoked_at is null "
                  "and (not_after is null or not_after > now())",
                  {id->session_id, id->user_id});
    if (!s.ok() || s.rows() != 1) {
        *fail = error(403, "session_not_found", "Session from session_id claim in JWT does not exist");
        return std::nullopt;
    }
    return id;
}

// Leases a connection and checks the caller's token and open session; `then(c, caller)` runs only when
// both hold, on that connection.
template <class Then>
http::Response as_live_caller(db::Pool& pool, const TokenVerifier& v, const http::Request& r, Then&& then) {
    auto lease = pool.acquire();
    if (!lease) return db_down();
    http::Response fail;
    auto id = live_caller(lease.get(), v, r, &fail);
    if (!id) return fail;
    return then(lease.get(), *id);
}

// The caller's own factor as (status, sealed secret), locked for the caller's transaction if one is
// open; the reply when it is not theirs.
std::optional<http::Response> find_own_factor(PGconn* c, const std::string& factor_id, const Identity& id, Result& factor) {
    factor = exec(c,
                  "select status, secret from auth.mfa_factors where id = $1::uuid and user_id = $2::uuid for update",
                  {factor_id, id.user_id});
    if (!factor.ok()) return db_down();
    if (factor.rows() != 1) return error(404, "mfa_factor_not_found", "Factor not found");
    return std::nullopt;
}

} // namespace

http::Response AuthService::user(const http::Request& r) {
    return as_live_caller(pool_, verifier_, r, [&](PGconn* c, const Identity& id) {
        auto u = user_json(c, id.user_id);
        if (u.is_null()) return error(404, "user_not_found", "User from sub claim in JWT does not exist");
        return ok(u);
    });
}

http::Response AuthService::logout(const http::Request& r) {
    std::string scope = http::query_param(r.query, "scope").value_or("global");
    if (scope != "global" && scope != "local" && scope != "others")
        return error(400, "validation_failed", "scope must be global, local or others");
    return as_live_caller(pool_, verifier_, r, [&](PGconn* c, const Identity& id) {
        Result done = scope == "local"
            ? exec(c, "update auth.sessions set revoked_at = now() where id = $1::uuid", {id.session_id})
            : scope == "others"
            ? exec(c, "update auth.sessions set revoked_at = now() where user_id = $1::uuid and id <> $2::uuid "
                      "and revoked_at is null", {id.user_id, id.session_id})
            : exec(c, "update auth.sessions set revoked_at = now() where user_id = $1::uuid and revoked_at is null",
                   {id.user_id});
        if (!done.ok()) return db_down();
        http::Response res;
        res.status = 204;
        return with_version(res);
    });
}

http::Response AuthService::enroll(const http::Request& r) {
    auto body = parse_object(r.body);
    if (!body) return error(400, "bad_json", "The request body is not a JSON object");
    return as_live_caller(pool_, verifier_, r, [&](PGconn* c, const Identity& id) {
        if (str_field(*body, "factor_type") != "totp")
            return error(422, "mfa_factor_type_not_supported", "Only TOTP factors can be enrolled");
        json name = body->contains("friendly_name") && (*body)["friendly_name"].is_string() ? (*body)["friendly_name"] : json();
        std::string issuer = str_field(*body, "issuer");
        if (issuer.empty() || issuer.size() > 100) issuer = settings_.totp_issuer;

        Tx tx(c);
        if (!tx.started()) return db_down();
        auto u = exec(c,
                      "select u.email, (select count(*) from auth.mfa_factors f where f.user_id = u.id and f.status = 'verified'), "
                      "(select count(*) from auth.mfa_factors f where f.user_id = u.id and f.status = 'unverified'), "
                      "exists(select 1 from auth.mfa_factors f where f.user_id = u.id and f.friendly_name = $2) "
                      "from auth.users u where u.id = $1::uuid for update",
                      {id.user_id, name.is_string() ? std::optional<std::string>(name.get<std::string>()) : std::nullopt});
        if (!u.ok() || u.rows() != 1) return db_down();
        if (u.get(0, 1) != "0" && id.aal != "aal2")
            return error(403, "insufficient_aal", "AAL2 required to enroll a new factor");
        if (std::stoi(u.get(0, 2)) >= max_unverified_factors)
            return error(422, "too_many_enrolled_mfa_factors", "Too many unverified factors; remove some first");
        if (u.get(0, 3) == "t")
            return error(422, "mfa_factor_name_conflict", "A factor with this friendly name already exists");

        std::string secret = totp_new_secret();
        std::string b32 = base32_encode(secret);
        auto ins = exec(c,
                        "insert into auth.mfa_factors (user_id, friendly_name, factor_type, status, secret) "
                        "values ($1::uuid, $2, 'totp', 'unverified', $3) returning id",
                        {id.user_id, name.is_string() ? std::optional<std::string>(name.get<std::string>()) : std::nullopt,
                         seal(secret)});
        if (!ins.ok() || ins.rows() != 1) return db_down();
        if (!tx.commit()) return db_down();
        std::string uri = otpauth_uri(issuer, u.get(0, 0), b32);
        return ok({{"id", ins.get(0, 0)},
                   {"type", "totp"},
                   {"friendly_name", name},
                   {"totp", {{"qr_code", qr_svg(uri)}, {"secret", b32}, {"uri", uri}}}});
    });
}

http::Response AuthService::challenge(const http::Request& r, const std::string& factor_id) {
    if (!parse_object(r.body)) return error(400, "bad_json", "The request body is not a JSON object");
    return as_live_caller(pool_, verifier_, r, [&](PGconn* c, const Identity& id) {
        Result f{nullptr};
        if (auto refused = find_own_factor(c, factor_id, id, f)) return std::move(*refused);
        auto ch = exec(c,
                       "insert into auth.mfa_challenges (factor_id, expires_at) values ($1::uuid, now() + make_interval(secs => $2::int)) "
                       "returning id, extract(epoch from expires_at)::bigint",
                       {factor_id, std::to_string(challenge_lifetime_s)});
        if (!ch.ok() || ch.rows() != 1) return db_down();
        return ok({{"id", ch.get(0, 0)}, {"type", "totp"}, {"expires_at", std::stoll(ch.get(0, 1))}});
    });
}

http::Response AuthService::verify_factor(const http::Request& r, const std::string& factor_id) {
    auto body = parse_object(r.body);
    if (!body) return error(400, "bad_json", "The request body is not a JSON object");
    std::string challenge_id = str_field(*body, "challenge_id");
    std::string code = str_field(*body, "code");
    if (!is_uuid(challenge_id) || code.empty())
        return error(400, "validation_failed", "challenge_id and code are required");
    return as_live_caller(pool_, verifier_, r, [&](PGconn* c, const Identity& id) {
        Tx tx(c);
        if (!tx.started()) return db_down();
        Result f{nullptr};
        if (auto refused = find_own_factor(c, factor_id, id, f)) return std::move(*refused);
        auto ch = exec(c,
                       "select verified_at is null, expires_at > now() from auth.mfa_challenges "
                       "where id = $1::uuid and factor_id = $2::uuid for update",
                       {challenge_id, factor_id});
        if (!ch.ok()) return db_down();
        if (ch.rows() != 1 || ch.get(0, 0) != "t") return error(404, "mfa_challenge_not_found", "Challenge not found");
        if (ch.get(0, 1) != "t") return error(422, "mfa_challenge_expired", "Challenge has expired; create a new one");

        exec(c, "insert into auth.mfa_factor_state (factor_id) values ($1::uuid) on conflict do nothing", {factor_id});
        auto st = exec(c,
                       "select last_step, failed_attempts >= $2::int and failed_since > now() - $3::interval "
                       "from auth.mfa_factor_state where factor_id = $1::uuid for update",
                       {factor_id, std::to_string(max_factor_failures), factor_failure_window});
        if (!st.ok() || st.rows() != 1) return db_down();
        if (st.get(0, 1) == "t")
            return error(429, "too_many_requests", "Too many failed verification attempts; wait a few minutes");
        long long last_step = std::stoll(st.get(0, 0));

        auto secret = unseal(f.get(0, 1));
        if (!secret) {
            std::cerr << "vantry-server: a factor's secret cannot be opened (was VANTRY_JWT_SECRET changed?)\n";
            return error(422, "mfa_verification_failed", "Invalid TOTP code entered");
        }
        auto step = totp_match(*secret, code, now_s());
        if (!step || *step <= last_step) {
            exec(c,
                 "update auth.mfa_factor_state set "
                 "failed_attempts = case when failed_since > now() - $2::interval then failed_attempts + 1 else 1 end, "
                 "failed_since = case when failed_since > now() - $2::interval then failed_since else now() end "
                 "where factor_id = $1::uuid",
                 {factor_id, factor_failure_window});
            if (!tx.commit()) return db_down();
            return error(422, "mfa_verification_failed", "Invalid TOTP code entered");
        }
        bool done =
            exec(c, "update auth.mfa_factor_state set last_step = $2::bigint, failed_attempts = 0, failed_since = null "
                    "where factor_id = $1::uuid", {factor_id, std::to_string(*step)}).ok() &&
            exec(c, "update auth.mfa_challenges set verified_at = now() where id = $1::uuid", {challenge_id}).ok() &&
            exec(c, "update auth.mfa_factors set status = 'verified', updated_at = now() where id = $1::uuid", {factor_id}).ok() &&
            exec(c,
                 "update auth.sessions set aal = 'aal2', amr = jsonb_build_array(jsonb_build_object('method', 'totp', "
                 "'timestamp', $2::bigint)) || (select coalesce(jsonb_agg(e), '[]'::jsonb) from jsonb_array_elements(amr) e "
                 "where e->>'method' <> 'totp') where id = $1::uuid",
                 {id.session_id, std::to_string(now_s())}).ok() &&
            // The session's earlier refresh tokens would hand out the new level too; rotate them away.
            exec(c, "update auth.refresh_tokens set spent_at = now() where session_id = $1::uuid and spent_at is null",
                 {id.session_id}).ok();
        if (!done) return db_down();
        auto reply = session_reply(c, settings_, id.session_id);
        if (!reply || !tx.commit()) return db_down();
        return ok(*reply);
    });
}

http::Response AuthService::unenroll(const http::Request& r, const std::string& factor_id) {
    return as_live_caller(pool_, verifier_, r, [&](PGconn* c, const Identity& id) {
        Tx tx(c);
        if (!tx.started()) return db_down();
        Result f{nullptr};
        if (auto refused = find_own_factor(c, factor_id, id, f)) return std::move(*refused);
        if (f.get(0, 0) == "verified" && id.aal != "aal2")
            return error(403, "insufficient_aal", "AAL2 required to unenroll a verified factor");
        if (!exec(c, "delete from auth.mfa_factors where id = $1::uuid", {factor_id}).ok() || !tx.commit()) return db_down();
        return ok({{"id", factor_id}});
    });
}

} // namespace vantry::auth

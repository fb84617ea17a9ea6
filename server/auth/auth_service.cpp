/*
 * Serves the /auth/v1 entry point and the cipher used for stored TOTP secrets. handle() wraps
 * route(), which dispatches on path and method to one endpoint per action, and turns any exception
 * that escapes into a logged, generic 500. seal() and unseal() use AES-256-GCM under a key the
 * constructor derives once from the JWT secret, so changing that secret leaves earlier sealed
 * values unreadable. plausible_email() is a shape check on addresses, not a deliverability test.
 */
#include "auth/auth_service.h"
#include "auth/service_common.h"
#include "core/log.h"

#include <openssl/evp.h>

#include <memory>
#include <regex>

#include "core/base64url.h"
#include "core/crypto.h"
#include "http/errors.h"

namespace vantry::auth {

using nlohmann::json;

bool plausible_email(const std::string& email) {
    if (email.size() < 3 || email.size() > 254) return false;
    static const std::regex re(R"(^[^\s@<>(),;:\\"\[\]]+@[^\s@<>(),;:\\"\[\]]+\.[^\s@<>(),;:\\"\[\]]+$)");
    return std::regex_match(email, re);
}

// The HMAC-SHA256 of the JWT secret under a fixed label yields 32 bytes, which is exactly an
// AES-256 key.
AuthService::AuthService(const config::Settings& settings, db::Pool& pool, const core::Authenticator& authenticator,
                         mail::Mailer& mailer)
    : settings_(settings), pool_(pool), authenticator_(authenticator), mailer_(mailer),
      seal_key_(core::hmac_sha256(settings.jwt_secret, "vantry totp secret sealing key")) {}

namespace {

struct CipherFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using Cipher = std::unique_ptr<EVP_CIPHER_CTX, CipherFree>;

// Views a string's buffer as the unsigned bytes OpenSSL takes, without copying.
const unsigned char* bytes(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }
unsigned char* bytes(std::string& s) { return reinterpret_cast<unsigned char*>(s.data()); }

// A 12-byte nonce and a 16-byte GCM tag, shared by seal() and unseal() so the layout matches.
constexpr std::size_t iv_size = 12, tag_size = 16;

} // namespace

std::optional<std::string> AuthService::seal(const std::string& plain) const {
    // A fresh random nonce per call, so sealing the same secret twice gives different output.
    auto iv = core::random_bytes(iv_size);
    std::string out(plain.size(), '\0'), tag(tag_size, '\0');
    Cipher ctx(EVP_CIPHER_CTX_new());
    int len = 0, last = 0;
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, bytes(seal_key_), bytes(iv)) != 1 ||
        EVP_EncryptUpdate(ctx.get(), bytes(out), &len, bytes(plain), static_cast<int>(plain.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), bytes(out) + len, &last) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(tag_size), tag.data()) != 1)
        return std::nullopt;
    // Layout is nonce, ciphertext, tag, with GCM ciphertext as long as the plaintext. Example: a
    // 20-byte secret gives 12+20+16 = 48 bytes, which is 64 base64url characters after "v1:".
    return "v1:" + core::base64url_encode(iv + out + tag);
}

std::optional<std::string> AuthService::unseal(const std::string& sealed) const {
    if (sealed.rfind("v1:", 0) != 0) return std::nullopt;
    auto raw = core::base64url_decode(sealed.substr(3));
    // Anything shorter than 28 bytes cannot hold a nonce and a tag.
    if (!raw || raw->size() < iv_size + tag_size) return std::nullopt;
    std::string iv = raw->substr(0, iv_size), tag = raw->substr(raw->size() - tag_size),
                ct = raw->substr(iv_size, raw->size() - iv_size - tag_size);
    std::string out(ct.size(), '\0');
    Cipher ctx(EVP_CIPHER_CTX_new());
    int len = 0, last = 0;
    // The tag is set before the final step, which fails on any altered byte or a different key, so
    // nothing unauthenticated is returned.
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, bytes(seal_key_), bytes(iv)) != 1 ||
        EVP_DecryptUpdate(ctx.get(), bytes(out), &len, bytes(ct), static_cast<int>(ct.size())) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(tag_size), tag.data()) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), bytes(out) + len, &last) != 1)
        return std::nullopt;
    return out;
}

http::Response AuthService::handle(const http::Request& r) {
    // A failure of the server itself (the secure random generator, a digest) is a 500 that names nothing.
    try {
        // Endpoints may throw (the random generator, digests, number parsing of database text);
        // every such exception ends below.
        return route(r);
    } catch (const std::exception& e) {
        core::log("vantry-server", r.method, " /auth/v1", r.path, " failed: ", e.what());
        return internal_failure("an auth request");
    }
}

http::Response AuthService::route(const http::Request& r) {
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
    // Example: "/factors/<id>/challenge" gives id "<id>" and action "/challenge"; "/factors/<id>"
    // gives an empty action.
    if (p.rfind("/factors/", 0) == 0) {
        std::string rest = p.substr(9);
        auto slash = rest.find('/');
        std::string id = rest.substr(0, slash);
        std::string action = slash == std::string::npos ? "" : rest.substr(slash);
        // A non-UUID id is answered 404 whatever the method, so it never reaches a query that
        // casts it to uuid.
        if (!is_uuid(id)) return error(404, "mfa_factor_not_found", "Factor not found");
        if (action == "/challenge" && m == "POST") return challenge(r, id);
        if (action == "/verify" && m == "POST") return verify_factor(r, id);
        if (action.empty() && m == "DELETE") return unenroll(r, id);
    }
    return error(404, "not_found", "No such auth endpoint");
}

} // namespace vantry::auth

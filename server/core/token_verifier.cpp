/*
 * Resolves a request's tokens into a Principal. from_request chooses between the apikey and bearer
 * headers. verify first consults known_, a cache of tokens already found valid, and otherwise
 * calls check, which runs jwt_verify and maps the role claim to an anonymous or signed-in
 * Principal. known_ is shared by all callers under known_mutex_ and is cleared entirely when it
 * reaches known_capacity.
 */
#include "core/token_verifier.h"

#include <chrono>

#include "core/jwt.h"

namespace vantry::core {

namespace {
long long now_s() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}
void fill(VerifyFailure* why, int status, const char* code, const char* message) {
    // why may be null, and then the reason is dropped.
    if (why) *why = {status, code, message};
}
} // namespace

Principal Principal::anonymous_caller(nlohmann::json claims) {
    Principal p;
    p.role = "anon";
    p.claims = std::move(claims);
    return p;
}

Principal Principal::user(std::string user_id, std::string session_id, nlohmann::json claims) {
    Principal p;
    p.role = "authenticated";
    p.user_id = std::move(user_id);
    p.session_id = std::move(session_id);
    // A missing or non-string aal claim defaults to "aal1".
    p.aal = claims.is_object() && claims.contains("aal") && claims["aal"].is_string() ? claims["aal"].get<std::string>() : "aal1";
    p.claims = std::move(claims);
    return p;
}

Principal Principal::refuse(Refusal::Reason reason, int status, std::string code, std::string message) {
    Principal p;
    p.refusal = {reason, status, std::move(code), std::move(message)};
    return p;
}

std::optional<std::string> bearer_token(const http::Request& request) {
    auto h = request.header("authorization");
    if (!h) return std::nullopt;
    if (h->size() < 7) return std::nullopt;
    std::string scheme = h->substr(0, 7);
    for (auto& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The scheme match ignores case, so "BEARER abc" gives "abc"; spaces after the scheme are then
    // stripped.
    if (scheme != "bearer ") return std::nullopt;
    auto t = h->substr(7);
    while (!t.empty() && t.front() == ' ') t.erase(t.begin());
    return t;
}

std::optional<Principal> TokenVerifier::verify(const std::string& token, VerifyFailure* why) const {
    double now = static_cast<double>(now_s());
    {
        std::lock_guard lock(known_mutex_);
        if (auto it = known_.find(token); it != known_.end()) {
            // A cache hit skips the signature check but still compares the stored exp with the
            // clock.
            if (it->second.expires_at > now) return it->second.identity;
            known_.erase(it); // expired: the full check below says so
        }
    }
    auto id = check(token, why);
    if (id) {
        std::lock_guard lock(known_mutex_);
        // Clearing everything at once keeps the map at or below known_capacity entries.
        if (known_.size() >= known_capacity) known_.clear();
        // jwt_verify only passes payloads with a numeric exp, so this read finds a number.
        known_.emplace(token, Known{*id, id->claims["exp"].get<double>()});
    }
    return id;
}

std::optional<Principal> TokenVerifier::check(const std::string& token, VerifyFailure* why) const {
    auto r = jwt_verify(token, secret_, now_s());
    if (!r.payload) {
        if (r.error == JwtError::expired)
            fill(why, 401, "bad_jwt", "invalid JWT: token is expired");
        else
            fill(why, 401, "bad_jwt", "invalid JWT: unable to parse or verify signature");
        return std::nullopt;
    }
    auto& p = *r.payload;
    Principal id;
    id.token = token;
    auto role = p.value("role", std::string());
    if (role == "anon") {
        id.role = "anon";
    } else if (role == "authenticated") {
        id.role = "authenticated";
        id.user_id = p.contains("sub") && p["sub"].is_string() ? p["sub"].get<std::string>() : "";
        id.session_id = p.contains("session_id") && p["session_id"].is_string() ? p["session_id"].get<std::string>() : "";
        id.aal = p.contains("aal") && p["aal"].is_string() ? p["aal"].get<std::string>() : "aal1";
        // A validly signed authenticated token is still refused without string sub and session_id
        // claims.
        if (id.user_id.empty() || id.session_id.empty()) {
            fill(why, 401, "bad_jwt", "invalid JWT: missing sub or session_id claim");
            return std::nullopt;
        }
    } else {
        fill(why, 401, "bad_jwt", "invalid JWT: role is not accepted");
        return std::nullopt;
    }
    id.claims = std::move(p);
    return id;
}

std::optional<Principal> TokenVerifier::from_request(const http::Request& request, VerifyFailure* why) const {
    auto apikey = request.header("apikey");
    if (apikey && !apikey->empty()) {
        VerifyFailure f;
        if (!verify(*apikey, &f)) {
            // An invalid apikey is refused even when a valid bearer token is also sent, and its
            // own failure detail in f is discarded.
            fill(why, 401, "bad_jwt", "Invalid API key");
            return std::nullopt;
        }
    }
    auto bearer = bearer_token(request);
    // When both are present, the bearer token decides the identity returned.
    if (bearer && !bearer->empty()) return verify(*bearer, why);
    if (apikey && !apikey->empty()) return verify(*apikey, why);
    fill(why, 401, "no_authorization", "No API key found in request");
    return std::nullopt;
}

} // namespace vantry::core

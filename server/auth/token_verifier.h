#pragma once
// Who is calling: the anonymous key or a user's access token, checked once here for every module.
#include <nlohmann/json.hpp>

#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "http/message.h"

namespace vantry::auth {

struct Identity {
    std::string role;            // "anon" or "authenticated"; never anything else
    nlohmann::json claims;       // the token's payload, set as request.jwt.claims
    std::string user_id;         // empty for anon
    std::string session_id;      // empty for anon
    std::string aal;             // "aal1"/"aal2" for users
    std::string token;           // the token itself
};

struct VerifyFailure {
    int status = 401;
    std::string code;            // "no_authorization", "bad_jwt", "expired_jwt"
    std::string message;
};

class TokenVerifier {
public:
    explicit TokenVerifier(std::string secret) : secret_(std::move(secret)) {}

    // One token. Only roles anon and authenticated pass; an authenticated token needs sub and session_id.
    std::optional<Identity> verify(const std::string& token, VerifyFailure* why = nullptr) const;

    // From a request: "Authorization: Bearer <token>", else the apikey header. An apikey that is
    // present must itself be valid.
    std::optional<Identity> from_request(const http::Request& request, VerifyFailure* why = nullptr) const;

    const std::string& secret() const { return secret_; }

private:
    std::optional<Identity> check(const std::string& token, VerifyFailure* why) const;

    std::string secret_;
    // Tokens already found valid, by their exact text (signature included), so the same token sent
    // again skips the signature check; the expiry is still checked on every use.
    struct Known {
        Identity identity;
        double expires_at;
    };
    static constexpr std::size_t known_capacity = 1024;
    mutable std::mutex known_mutex_;
    mutable std::unordered_map<std::string, Known> known_;
};

std::optional<std::string> bearer_token(const http::Request& request);

} // namespace vantry::auth

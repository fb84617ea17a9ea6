#pragma once
// Who is calling: the anonymous key or a user's access token, checked once here for every module.
#include <nlohmann/json.hpp>

#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "http/message.h"

namespace vantry::core {

// Who is calling, resolved once per request or socket (see core/authenticator.h): the anonymous key,
// a signed-in user with a session that is open, or a refusal. The one caller type of the server.
struct Refusal {
    enum class Reason {
        none,
        no_token,      // neither Authorization nor apikey
        bad_token,     // malformed, forged, expired, "alg": none, or a role that is not accepted
        bad_key,       // an apikey that is present but not valid
        not_a_user,    // the anonymous key where a signed-in user is needed
        session_ended, // a user's token whose session was signed out, revoked or timed out
        unavailable,   // the database could not be asked
    };
    Reason reason = Reason::none;
    int status = 401;
    std::string code; // "no_authorization", "bad_jwt", "session_not_found", "database_unavailable"
    std::string message;
};

// Its kind follows from the role: "anon" anonymous, "authenticated" a user, anything else (empty) refused.
struct Principal {
    std::string role;                                 // "anon" or "authenticated"; never anything else (empty when refused)
    nlohmann::json claims = nlohmann::json::object(); // the token's payload, set as request.jwt.claims
    std::string user_id;                              // empty for anon
    std::string session_id;                           // empty for anon
    std::string aal;                                  // "aal1"/"aal2" for users
    std::string token;                                // the token itself
    bool assurance_ok = true;                         // false: an aal1 token of a user with a verified second factor
    Refusal refusal;                                  // why, when refused
    std::string client;                               // the calling client's address (http::client_address), when from a request

    bool anonymous() const { return role == "anon"; }
    bool signed_in() const { return role == "authenticated"; }
    bool refused() const { return !anonymous() && !signed_in(); }
    // Whom per-caller limits count this against: the user, else the client's address; empty for none.
    std::string caller_key() const {
        if (signed_in()) return "user:" + user_id;
        return client.empty() ? std::string() : "client:" + client;
    }

    static Principal anonymous_caller(nlohmann::json claims = {{"role", "anon"}});
    static Principal user(std::string user_id, std::string session_id, nlohmann::json claims);
    static Principal refuse(Refusal::Reason reason, int status, std::string code, std::string message);
};

struct VerifyFailure {
    int status = 401;
    std::string code; // "no_authorization", "bad_jwt", "expired_jwt"
    std::string message;
};

class TokenVerifier {
public:
    explicit TokenVerifier(std::string secret) : secret_(std::move(secret)) {}

    // One token. Only roles anon and authenticated pass; an authenticated token needs sub and session_id.
    std::optional<Principal> verify(const std::string& token, VerifyFailure* why = nullptr) const;

    // From a request: "Authorization: Bearer <token>", else the apikey header. An apikey that is
    // present must itself be valid.
    std::optional<Principal> from_request(const http::Request& request, VerifyFailure* why = nullptr) const;

    const std::string& secret() const { return secret_; }

private:
    std::optional<Principal> check(const std::string& token, VerifyFailure* why) const;

    std::string secret_;
    // Tokens already found valid, by their exact text (signature included), so the same token sent
    // again skips the signature check; the expiry is still checked on every use.
    struct Known {
        Principal identity;
        double expires_at;
    };
    static constexpr std::size_t known_capacity = 1024;
    mutable std::mutex known_mutex_;
    mutable std::unordered_map<std::string, Known> known_;
};

std::optional<std::string> bearer_token(const http::Request& request);

} // namespace vantry::core

#pragma once
// HS256 JSON Web Tokens: three unpadded base64url parts.
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace vantry::core {

std::string jwt_sign(const nlohmann::json& payload, std::string_view secret);

enum class JwtError { malformed, bad_algorithm, bad_signature, expired, not_yet_valid };

struct JwtResult {
    std::optional<nlohmann::json> payload; // set when valid
    JwtError error = JwtError::malformed;
};

// Checks the form, that the header names HS256, the signature, and exp/nbf against now (seconds).
JwtResult jwt_verify(std::string_view token, std::string_view secret, long long now);

// The anonymous key: a long-lived token of role "anon" that depends only on the secret.
std::string make_anon_key(std::string_view secret);

} // namespace vantry::core

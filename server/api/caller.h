#pragma once
// Who is calling, as the transport's token check found it. Handlers never read identity from bodies.
#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vantry {

struct Caller {
    std::string role;      // "anon" or "authenticated"
    std::string user_id;   // the token's "sub"; empty for the anonymous key
    nlohmann::json claims = nlohmann::json::object(); // verified claims, as set in request.jwt.claims

    bool signed_in() const { return role == "authenticated" && !user_id.empty(); }
};

// Checks a bearer value (a user's access token or the anonymous key). nullopt: not a valid token.
using TokenVerifier = std::function<std::optional<Caller>(std::string_view token)>;

// The value after "Bearer " in an Authorization header, or empty.
inline std::string_view bearer_token(std::string_view authorization) {
    constexpr std::string_view scheme = "bearer ";
    if (authorization.size() <= scheme.size()) return {};
    for (std::size_t i = 0; i < scheme.size(); ++i) {
        char c = authorization[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != scheme[i]) return {};
    }
    auto token = authorization.substr(scheme.size());
    while (!token.empty() && (token.front() == ' ')) token.remove_prefix(1);
    while (!token.empty() && (token.back() == ' ' || token.back() == '\r')) token.remove_suffix(1);
    return token;
}

} // namespace vantry

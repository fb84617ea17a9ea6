#pragma once
// TOTP (30-second steps, 6 digits, HMAC-SHA1) as authenticator apps compute it.
#include <optional>
#include <string>
#include <string_view>

namespace vantry::auth {

std::string totp_new_secret();                     // 20 random bytes
std::string base32_encode(std::string_view bytes); // for the otpauth address, no padding
std::optional<std::string> base32_decode(std::string_view text);
std::string totp_code(std::string_view secret, long long step); // the code of one time step
long long totp_step(long long unix_time);

// The time step (within now-1 .. now+1 steps) whose code equals `code`, if any. The caller refuses
// steps at or below the last one used, so a code works once.
std::optional<long long> totp_match(std::string_view secret, std::string_view code, long long unix_time, int window = 1);

std::string otpauth_uri(const std::string& issuer, const std::string& account, const std::string& base32_secret);

} // namespace vantry::auth

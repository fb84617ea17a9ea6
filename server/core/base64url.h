#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace vantry::auth {

std::string base64url_encode(std::string_view bytes);               // unpadded
std::optional<std::string> base64url_decode(std::string_view text); // strict: no padding, no stray characters
std::string random_bytes(std::size_t n);                            // from the system's secure generator
std::string random_token(std::size_t bytes = 32);                   // base64url of random bytes
std::string sha256_hex(std::string_view data);
std::string hmac_sha256(std::string_view key, std::string_view data);
bool constant_time_equal(std::string_view a, std::string_view b);

} // namespace vantry::auth

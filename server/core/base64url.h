#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vantry::core {

std::string base64url_encode(std::string_view bytes);               // unpadded
std::optional<std::string> base64url_decode(std::string_view text); // strict: no padding, no stray characters
std::string random_token(std::size_t bytes = 32);                   // base64url of random bytes

} // namespace vantry::core

#pragma once
// Digests, keyed hashes, secure random bytes and comparisons that take the same time for any input.
#include <cstddef>
#include <string>
#include <string_view>

namespace vantry::core {

std::string random_bytes(std::size_t n); // from the system's secure generator
std::string random_uuid();               // a version 4 UUID from random_bytes, as text
std::string sha256_hex(std::string_view data);
std::string hmac_sha256(std::string_view key, std::string_view data); // the raw 32-byte tag
bool constant_time_equal(std::string_view a, std::string_view b);

} // namespace vantry::core

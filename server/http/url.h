#pragma once
// Decoding of request targets. Query strings arrive form-encoded ('+' is a space).
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantry::http {

// %XX decoding; with plus_is_space also '+' -> ' '. Returns nullopt on a broken escape or a NUL byte.
std::optional<std::string> percent_decode(std::string_view in, bool plus_is_space);

std::string percent_encode(std::string_view in); // everything but unreserved characters

// Splits "a=1&b=x+y" into decoded pairs, in order; nullopt when any part is badly encoded.
std::optional<std::vector<std::pair<std::string, std::string>>> parse_query(std::string_view query);

// First value of a query parameter, decoded.
std::optional<std::string> query_param(std::string_view query, std::string_view name);

} // namespace vantry::http

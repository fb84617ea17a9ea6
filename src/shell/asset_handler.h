#pragma once
// How the shell answers a request to app_origin from the asset table.
#include "shell.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantry::shell {

struct AssetResponse {
    int status = 200;
    std::string content_type;
    std::vector<std::uint8_t> body;
    std::vector<std::pair<std::string, std::string>> headers;
};

// Any method, headers or body: only the address matters.
AssetResponse answer_asset_request(std::string_view uri, const AssetSource& assets, std::string_view origin = app_origin);

// The path key a request address resolves to before the fallbacks ("index.html" for the root).
std::string request_path(std::string_view uri, std::string_view origin = app_origin);

// Content type of a file served under `path` (a request path without its leading "/").
std::string content_type_for(std::string_view path, std::span<const std::uint8_t> bytes);

// The type the bytes' magic numbers or markup show; nothing for plain text or unknown bytes.
std::optional<std::string_view> sniff_content_type(std::span<const std::uint8_t> bytes);

std::string percent_decode(std::string_view s);

} // namespace vantry::shell

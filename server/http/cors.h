#pragma once
// Cross-origin rules: the browser build and the desktop window (vantry://app) call the API from
// origins other than the server's own.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "http/message.h"

namespace vantry::http {

class Cors {
public:
    explicit Cors(std::vector<std::string> allowed_origins) : allowed_(std::move(allowed_origins)) {}

    bool allowed(const std::string& origin) const;
    // Headers to add to an actual response for a request carrying this Origin (none when not allowed).
    std::vector<std::pair<std::string, std::string>> response_headers(const std::optional<std::string>& origin) const;
    // The reply to an OPTIONS preflight.
    Response preflight(const Request& request) const;

private:
    std::vector<std::string> allowed_;
};

} // namespace vantry::http

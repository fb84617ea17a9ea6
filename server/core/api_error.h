#pragma once
// The one error shape of the REST layer and of the filter grammar it shares with the change feeds:
// status plus the JSON the client library reads ({"code","details","hint","message"}).
#include <optional>
#include <stdexcept>
#include <string>

namespace vantry::core {

struct ApiError : std::runtime_error {
    int status;
    std::string code;
    std::optional<std::string> details;
    std::optional<std::string> hint;

    ApiError(int status_, std::string code_, const std::string& message, std::optional<std::string> details_ = std::nullopt,
             std::optional<std::string> hint_ = std::nullopt)
        : std::runtime_error(message), status(status_), code(std::move(code_)), details(std::move(details_)),
          hint(std::move(hint_)) {}
};

inline ApiError parse_error(const std::string& message, std::optional<std::string> details = std::nullopt) {
    return ApiError(400, "PGRST100", message, std::move(details));
}

} // namespace vantry::core

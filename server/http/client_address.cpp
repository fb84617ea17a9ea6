#include "http/client_address.h"

#include <algorithm>
#include <string_view>

namespace vantry::http {
namespace {

bool trusted(std::string_view address, const std::vector<std::string>& proxies) {
    return std::find(proxies.begin(), proxies.end(), address) != proxies.end();
}

} // namespace

std::string client_address(const Request& request, const std::vector<std::string>& trusted_proxies) {
    if (trusted_proxies.empty() || !trusted(request.remote_address, trusted_proxies)) return request.remote_address;
    auto forwarded = request.header("x-forwarded-for");
    if (!forwarded) return request.remote_address;
    std::string_view rest = *forwarded;
    std::string last_trusted = request.remote_address;
    while (!rest.empty()) {
        auto comma = rest.rfind(',');
        auto entry = trim_ows(comma == std::string_view::npos ? rest : rest.substr(comma + 1));
        rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(0, comma);
        if (entry.empty()) continue;
        if (!trusted(entry, trusted_proxies)) return std::string(entry);
        last_trusted = std::string(entry);
    }
    return last_trusted;
}

} // namespace vantry::http

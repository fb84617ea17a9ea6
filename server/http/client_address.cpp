#include "http/client_address.h"

#include <boost/asio/ip/address.hpp>

#include <algorithm>

namespace vantry::http {

std::string client_key(const std::string& address) {
    boost::system::error_code ec;
    auto addr = boost::asio::ip::make_address(address, ec);
    if (ec || !addr.is_v6()) return address;
    auto bytes = addr.to_v6().to_bytes();
    for (std::size_t k = 8; k < bytes.size(); ++k) bytes[k] = 0;
    return boost::asio::ip::make_address_v6(bytes).to_string() + "/64";
}

bool is_trusted_proxy(std::string_view address, const std::vector<std::string>& trusted_proxies) {
    return std::find(trusted_proxies.begin(), trusted_proxies.end(), address) != trusted_proxies.end();
}

std::string client_address(const Request& request, const std::vector<std::string>& trusted_proxies) {
    if (!is_trusted_proxy(request.remote_address, trusted_proxies)) return client_key(request.remote_address);
    auto forwarded = request.header("x-forwarded-for");
    if (!forwarded) return client_key(request.remote_address);
    std::string_view rest = *forwarded;
    std::string last_trusted = request.remote_address;
    while (!rest.empty()) {
        auto comma = rest.rfind(',');
        auto entry = trim_ows(comma == std::string_view::npos ? rest : rest.substr(comma + 1));
        rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(0, comma);
        if (entry.empty()) continue;
        if (!is_trusted_proxy(entry, trusted_proxies)) return client_key(std::string(entry));
        last_trusted = std::string(entry);
    }
    return client_key(last_trusted);
}

} // namespace vantry::http

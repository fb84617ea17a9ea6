#include "http/host_check.h"

#include <algorithm>
#include <cctype>

namespace vantry::http {

std::optional<HostName> parse_host(std::string_view text) {
    text = trim_ows(text);
    if (text.empty()) return std::nullopt;
    HostName h;
    std::string_view name = text, port;
    bool has_port = false;
    if (text.front() == '[') {
        auto close = text.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        name = text.substr(0, close + 1);
        auto rest = text.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') return std::nullopt;
            port = rest.substr(1);
            has_port = true;
        }
    } else if (auto colon = text.rfind(':'); colon != std::string_view::npos) {
        name = text.substr(0, colon);
        port = text.substr(colon + 1);
        has_port = true;
    }
    if (has_port) {
        if (port.empty() || port.size() > 5 ||
            !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return std::nullopt;
        h.port = std::string(port);
    }
    if (name.size() > 1 && name.back() == '.' && name.front() != '[') name.remove_suffix(1);
    if (name.empty() || name.size() > 255) return std::nullopt;
    for (char c : name) {
        auto u = static_cast<unsigned char>(c);
        if (!(std::isalnum(u) || c == '-' || c == '.' || c == '_' || c == '[' || c == ']' || c == ':')) return std::nullopt;
        h.name.push_back(static_cast<char>(std::tolower(u)));
    }
    if (h.name.find(':') != std::string::npos && h.name.front() != '[') return std::nullopt;
    return h;
}

namespace {

bool is_ipv4_loopback(const std::string& n) {
    if (n.rfind("127.", 0) != 0) return false;
    int parts = 1, digits = 0;
    for (std::size_t i = 4; i < n.size(); ++i) {
        if (n[i] == '.') {
            if (digits == 0) return false;
            ++parts;
            digits = 0;
        } else if (n[i] >= '0' && n[i] <= '9') {
            if (++digits > 3) return false;
        } else {
            return false;
        }
    }
    return parts == 3 && digits > 0;
}

std::optional<HostName> host_header(const Request& r) {
    auto h = r.header("host");
    // Two Host headers reach here joined by a comma, which parses as no host.
    if (!h) return std::nullopt;
    return parse_host(*h);
}

} // namespace

bool is_loopback_host(const HostName& h) { return h.name == "localhost" || h.name == "[::1]" || is_ipv4_loopback(h.name); }

bool names_loopback_host(const Request& request) {
    auto h = host_header(request);
    return h && is_loopback_host(*h);
}

HostCheck::HostCheck(const std::string& public_url, const std::vector<std::string>& allowed_hosts) {
    auto scheme_end = public_url.find("://");
    if (scheme_end != std::string::npos) {
        std::string scheme = public_url.substr(0, scheme_end);
        std::string authority = public_url.substr(scheme_end + 3);
        authority = authority.substr(0, authority.find_first_of("/?#"));
        if (auto at = authority.rfind('@'); at != std::string::npos) authority = authority.substr(at + 1);
        if (auto h = parse_host(authority)) {
            std::string default_port = scheme == "https" ? "443" : "80";
            if (!h->port) h->port = default_port;
            entries_.push_back({*h, *h->port == default_port});
        }
    }
    for (const auto& a : allowed_hosts)
        if (auto h = parse_host(a)) entries_.push_back({*h, false});
}

bool HostCheck::allowed(const Request& request) const {
    auto h = host_header(request);
    if (!h) return false;
    if (is_loopback_host(*h)) return true;
    for (const auto& e : entries_) {
        if (e.host.name != h->name) continue;
        if (!e.host.port || e.host.port == h->port || (e.no_port_too && !h->port)) return true;
    }
    return false;
}

} // namespace vantry::http

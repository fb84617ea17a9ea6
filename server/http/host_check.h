#pragma once
// Which Host a request may name. A page whose own name an attacker points at 127.0.0.1 (DNS
// rebinding) reaches this server with that name as Host, so only names the server is known by are
// answered: the host of the public address (with its port, or none when that is the scheme's
// default), a loopback name (127.x.x.x, localhost, [::1]) with any port or none, and the further
// hosts of a setting (an entry without a port stands for any port).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/message.h"

namespace vantry::http {

struct HostName {
    std::string name;                // lower case, IPv6 with its brackets
    std::optional<std::string> port; // digits
};

// nullopt when the text is no host[:port].
std::optional<HostName> parse_host(std::string_view text);

bool is_loopback_host(const HostName& host);
// The request's Host header names a loopback name (nothing else, nor more than one).
bool names_loopback_host(const Request& request);

class HostCheck {
public:
    HostCheck(const std::string& public_url, const std::vector<std::string>& allowed_hosts);
    bool allowed(const Request& request) const;

private:
    struct Entry {
        HostName host;
        bool no_port_too = false; // the port is the scheme's default, which a Host may leave out
    };
    std::vector<Entry> entries_;
};

} // namespace vantry::http

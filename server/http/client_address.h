#pragma once
// Who is calling, for limits kept per client: the connecting address, or, when that address is one of
// the trusted proxies (VANTRY_TRUSTED_PROXIES), the address the proxies say they forwarded for.
#include <string>
#include <string_view>
#include <vector>

#include "http/message.h"

namespace vantry::http {

// The key a client's limits are counted under: its address, or for IPv6 the address's /64 (a host is
// usually given a whole /64, so all its addresses count as one client).
std::string client_key(const std::string& address);

// Whether the address is one of the trusted proxies.
bool is_trusted_proxy(std::string_view address, const std::vector<std::string>& trusted_proxies);

// The client_key of the rightmost X-Forwarded-For entry that is not itself a trusted proxy; of the peer
// when the peer is not trusted or names nobody. A client can prepend anything to the header, so entries
// left of the first untrusted one are never taken.
std::string client_address(const Request& request, const std::vector<std::string>& trusted_proxies);

} // namespace vantry::http

#pragma once
// Who is calling, for limits kept per client: the connecting address, or, when that address is one of
// the trusted proxies (VANTRY_TRUSTED_PROXIES), the address the proxies say they forwarded for.
#include <string>
#include <vector>

#include "http/message.h"

namespace vantry::http {

// The rightmost X-Forwarded-For entry that is not itself a trusted proxy; the peer when the peer is
// not trusted or names nobody. A client can prepend anything to the header, so entries left of the
// first untrusted one are never taken.
std::string client_address(const Request& request, const std::vector<std::string>& trusted_proxies);

} // namespace vantry::http

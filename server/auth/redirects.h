#pragma once
#include <string>
#include <vector>

namespace vantry::auth {
// A sign-in link may only return to an allowed address: an allowed entry itself, or a path, query or
// fragment below it. "http://a:1" allows "http://a:1/x" but not "http://a:1.evil" or "http://a:1@evil".
bool redirect_allowed(const std::string& redirect, const std::vector<std::string>& allowed);
}

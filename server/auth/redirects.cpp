/*
 * Accepts a redirect only if it is at most 2048 characters with no white space, control character
 * or backslash, and equals an allowed entry or continues one with '/', '?' or '#'.
 */
#include "auth/redirects.h"

namespace vantry::auth {

bool redirect_allowed(const std::string& redirect, const std::vector<std::string>& allowed) {
    if (redirect.empty() || redirect.size() > 2048) return false;
    for (unsigned char c : redirect)
        if (c <= 0x20 || c == 0x7f || c == '\\') return false;
    for (auto entry : allowed) {
        while (entry.size() > 1 && entry.back() == '/' && entry.find("://") != std::string::npos &&
               entry.size() > entry.find("://") + 3)
            entry.pop_back();
        if (entry.empty()) continue;
        if (redirect == entry) return true;
        if (redirect.size() > entry.size() && redirect.compare(0, entry.size(), entry) == 0) {
            char next = redirect[entry.size()];
            if (next == '/' || next == '?' || next == '#') return true;
        }
    }
    return false;
}

} // namespace vantry::auth

/*
 * Produces the per-run key for the page bridge, the script that carries it, and the checks applied
 * to incoming calls. The back end first calls new_bridge_key once, then injects bridge_script with
 * that key into each page. Each message that arrives is checked with keys_match against the same
 * key. origin_of gives the calling document's origin for the request.
 */
#include "bridge.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <stdexcept>
#include <system_error>

namespace vantry::shell {

std::string new_bridge_key() {
    std::array<std::uint8_t, 32> bytes{};
    std::size_t got = 0;
    // getrandom may return fewer bytes than asked or be interrupted by a signal, so the loop keeps
    // asking until all 32 bytes are filled; EINTR retries, and any other error throws.
    while (got < bytes.size()) {
        const ssize_t n = getrandom(bytes.data() + got, bytes.size() - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw std::system_error(errno, std::generic_category(), "getrandom");
        }
        got += static_cast<std::size_t>(n);
    }
    static constexpr char digits[] = "0123456789abcdef";
    // Each byte becomes two lowercase hex digits, high nibble first, so 0xA5 gives "a5" and the
    // key is always 64 characters long.
    std::string key;
    for (auto b : bytes) {
        key += digits[b >> 4];
        key += digits[b & 15];
    }
    return key;
}

std::string bridge_script(std::string_view key, std::string_view handler) {
    // postMessage is bound once, before any page script runs, so replacing it later cannot read the key.
    std::string s = "(() => {\n  const key = '";
    s += key;
    s += "';\n  const post = window.webkit.messageHandlers['";
    s += handler;
    s += "'].postMessage.bind(window.webkit.messageHandlers['";
    s += handler;
    s += "']);\n"
         "  const invoke = (cmd, args) => post({ key, cmd: String(cmd), args: args === undefined ? null : args });\n"
         "  Object.defineProperty(window, 'vantry', { value: Object.freeze({ invoke }), enumerable: false,\n"
         "    configurable: false, writable: false });\n"
         "})();\n";
    return s;
}

bool keys_match(std::string_view given, std::string_view expected) noexcept {
    if (given.size() != expected.size()) return false;
    // Differences are ORed together over every position instead of returning at the first
    // mismatch, so the loop's length depends only on the text length.
    unsigned diff = 0;
    for (std::size_t i = 0; i < given.size(); ++i)
        diff |= static_cast<unsigned char>(given[i]) ^ static_cast<unsigned char>(expected[i]);
    return diff == 0;
}

std::string origin_of(std::string_view uri) {
    const auto scheme_end = uri.find("://");
    if (scheme_end == std::string_view::npos || scheme_end == 0) return {};
    const auto host_end = uri.find_first_of("/?#", scheme_end + 3);
    return std::string(uri.substr(0, host_end));
}

} // namespace vantry::shell

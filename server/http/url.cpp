/*
 * Decodes and encodes URL pieces: percent_decode undoes %XX escapes and optionally '+',
 * parse_query splits a query on '&' and decodes each key and value through it, and query_param
 * searches that list.
 */
#include "http/url.h"

namespace vantry::http {
namespace {
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
} // namespace

std::optional<std::string> percent_decode(std::string_view in, bool plus_is_space) {
    std::string out;
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        char c = in[i];
        if (c == '%') {
            // An escape needs two more characters, so "%4" or a trailing "%" fails; for "%41"
            // (size 3) i+2 is 2, which passes.
            if (i + 2 >= in.size()) return std::nullopt;
            int hi = hex_value(in[i + 1]), lo = hex_value(in[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            c = static_cast<char>(hi * 16 + lo);
            i += 2;
        } else if (c == '+' && plus_is_space) {
            c = ' ';
        }
        // Checked after decoding, so a raw NUL and "%00" both reject the whole input.
        if (c == '\0') return std::nullopt;
        out.push_back(c);
    }
    return out;
}

std::string percent_encode(std::string_view in) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // Iterating as unsigned char keeps bytes above 0x7F non-negative, so c >> 4 stays within
    // 0..15.
    for (unsigned char c : in) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
            c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

std::optional<std::vector<std::pair<std::string, std::string>>> parse_query(std::string_view query) {
    std::vector<std::pair<std::string, std::string>> out;
    std::size_t pos = 0;
    // Using <= reads the part after the last '&'; empty parts from "&&" or a trailing '&' are
    // skipped, and an empty query yields an empty list.
    while (pos <= query.size()) {
        auto amp = query.find('&', pos);
        if (amp == std::string_view::npos) amp = query.size();
        auto part = query.substr(pos, amp - pos);
        if (!part.empty()) {
            auto eq = part.find('=');
            auto key = percent_decode(part.substr(0, eq), true);
            auto value =
                eq == std::string_view::npos ? std::optional<std::string>("") : percent_decode(part.substr(eq + 1), true);
            if (!key || !value) return std::nullopt;
            out.emplace_back(std::move(*key), std::move(*value));
        }
        pos = amp + 1;
    }
    return out;
}

std::optional<std::string> query_param(std::string_view query, std::string_view name) {
    auto pairs = parse_query(query);
    // A badly encoded query and an absent name both give nullopt.
    if (!pairs) return std::nullopt;
    for (auto& [k, v] : *pairs)
        if (k == name) return v;
    return std::nullopt;
}

} // namespace vantry::http

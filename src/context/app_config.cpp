/*
 * Parses semantic versions and URLs and builds the application's fixed configuration and package
 * details. The helpers in the anonymous namespace do the character tests and splitting shared by
 * parse_semantic_version and parse_url. build_app_config checks the development server address
 * with parse_url, and build_package_info runs the configured version through
 * parse_semantic_version. Each throws context_error when parsing fails.
 */
#include "context/app_config.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace vantry::context {
namespace {

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Always returns at least one part: "" gives {""} and "a..b" gives {"a", "", "b"}, so callers see
// the empty pieces and can reject them.
std::vector<std::string_view> split(std::string_view text, char sep) {
    std::vector<std::string_view> parts;
    for (;;) {
        auto at = text.find(sep);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return parts;
        text.remove_prefix(at + 1);
    }
}

std::optional<std::uint64_t> numeric_part(std::string_view s) {
    // Rejects empty text and any leading zero except a lone "0". from_chars then rejects
    // non-digits, trailing text and values beyond 64 bits.
    if (s.empty() || (s.size() > 1 && s[0] == '0')) return std::nullopt;
    std::uint64_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
    return v;
}

bool identifier_char(char c) { return is_alpha(c) || is_digit(c) || c == '-'; }

// Dot-separated identifiers of a pre-release or build part; numeric pre-release ids have no leading zero.
std::optional<std::vector<std::string>> identifiers(std::string_view s, bool pre_release) {
    std::vector<std::string> out;
    for (auto id : split(s, '.')) {
        if (id.empty() || !std::all_of(id.begin(), id.end(), identifier_char)) return std::nullopt;
        bool numeric = std::all_of(id.begin(), id.end(), is_digit);
        // Leading zeros are refused only in numeric pre-release ids; a build id such as "001"
        // passes.
        if (pre_release && numeric && id.size() > 1 && id[0] == '0') return std::nullopt;
        out.emplace_back(id);
    }
    return out;
}

std::string lower(std::string_view s) {
    std::string out(s);
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool plain_url_char(char c) {
    auto u = static_cast<unsigned char>(c);
    return u > 0x20 && u < 0x7f && c != '<' && c != '>' && c != '"' && c != '\\' && c != '^' && c != '`' && c != '{' &&
           c != '|' && c != '}';
}

} // namespace

std::optional<SemanticVersion> parse_semantic_version(std::string_view text) {
    SemanticVersion v;
    // Build metadata is cut off at the first '+' before looking for a pre-release, so a '-' inside
    // build metadata stays there. "1.2.3-rc.1+b.5" gives 1, 2, 3, pre-release {"rc", "1"} and
    // build {"b", "5"}.
    auto plus = text.find('+');
    if (plus != std::string_view::npos) {
        auto build = identifiers(text.substr(plus + 1), false);
        if (!build) return std::nullopt;
        v.build = std::move(*build);
        text = text.substr(0, plus);
    }
    // The first '-' starts the pre-release, so any later hyphens belong to its identifiers.
    auto dash = text.find('-');
    if (dash != std::string_view::npos) {
        auto pre = identifiers(text.substr(dash + 1), true);
        if (!pre) return std::nullopt;
        v.pre_release = std::move(*pre);
        text = text.substr(0, dash);
    }
    auto core = split(text, '.');
    if (core.size() != 3) return std::nullopt;
    auto major = numeric_part(core[0]), minor = numeric_part(core[1]), patch = numeric_part(core[2]);
    if (!major || !minor || !patch) return std::nullopt;
    v.major = *major;
    v.minor = *minor;
    v.patch = *patch;
    return v;
}

std::optional<Url> parse_url(std::string_view text) {
    // A space, a control or non-ASCII byte, or any of the excluded punctuation marks rejects the
    // whole text before any splitting.
    if (text.empty() || !std::all_of(text.begin(), text.end(), plain_url_char)) return std::nullopt;
    Url url;
    auto colon = text.find("://");
    if (colon == std::string_view::npos || colon == 0 || !is_alpha(text[0])) return std::nullopt;
    auto scheme = text.substr(0, colon);
    if (!std::all_of(scheme.begin(), scheme.end(),
                     [](char c) { return is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.'; }))
        return std::nullopt;
    url.scheme = lower(scheme);
    text.remove_prefix(colon + 3);

    // The fragment is cut first, so a '?' inside it stays in the fragment. The query is cut next,
    // and the path keeps its leading '/'.
    if (auto hash = text.find('#'); hash != std::string_view::npos) {
        url.fragment = std::string(text.substr(hash + 1));
        text = text.substr(0, hash);
    }
    if (auto q = text.find('?'); q != std::string_view::npos) {
        url.query = std::string(text.substr(q + 1));
        text = text.substr(0, q);
    }
    auto slash = text.find('/');
    auto authority = text.substr(0, slash);
    if (slash != std::string_view::npos) url.path = std::string(text.substr(slash));
    if (authority.find('@') != std::string_view::npos) return std::nullopt; // no credentials in addresses

    std::string_view host = authority, port;
    // A bracketed host keeps its brackets and may be followed only by ':port'. Otherwise the last
    // ':' separates the port.
    if (!authority.empty() && authority[0] == '[') {
        auto close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        host = authority.substr(0, close + 1);
        auto rest = authority.substr(close + 1);
        if (!rest.empty()) {
            if (rest[0] != ':') return std::nullopt;
            port = rest.substr(1);
            if (port.empty()) return std::nullopt;
        }
    } else if (auto c = authority.rfind(':'); c != std::string_view::npos) {
        host = authority.substr(0, c);
        port = authority.substr(c + 1);
        if (port.empty()) return std::nullopt;
    }
    if (host.empty() || (host.find(':') != std::string_view::npos && host[0] != '[')) return std::nullopt;
    url.host = lower(host);
    if (!port.empty()) {
        unsigned value = 0;
        auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
        if (ec != std::errc{} || end != port.data() + port.size() || value > 65535) return std::nullopt;
        url.port = static_cast<std::uint16_t>(value);
    }
    return url;
}

// Rebuilds the text from the parsed parts, with scheme and host already in lower case. An empty
// query or fragment is dropped together with its '?' or '#'.
std::string Url::text() const {
    std::string out = scheme + "://" + host;
    if (port) out += ":" + std::to_string(*port);
    out += path;
    if (!query.empty()) out += "?" + query;
    if (!fragment.empty()) out += "#" + fragment;
    return out;
}

// Scans linearly and returns the first window with that label, or nullptr when no window has it.
const WindowDefinition* AppConfig::window(std::string_view label) const {
    for (const auto& w : windows)
        if (w.label == label) return &w;
    return nullptr;
}

AppConfig build_app_config() { return build_app_config("http://localhost:5173/"); }

AppConfig build_app_config(std::string_view dev_server_url) {
    AppConfig config;
    config.app_name = "Vantry";
    config.version = "0.1.0";
    config.identifier = "co.coravelco.vantry";
    config.windows.push_back(main_window_definition());
    auto url = parse_url(dev_server_url);
    // An address that does not parse throws instead of leaving dev_server_url unset.
    if (!url) throw context_error("invalid development server address: " + std::string(dev_server_url));
    config.dev_server_url = std::move(*url);
    config.frontend_folder = "../dist";
    config.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns", "icons/icon.ico"};
    // No content-security policy (release or development) and no plug-in settings.
    return config;
}

PackageInfo build_package_info(const AppConfig& config) {
    // "0.1.0" gives 0, 1, 0 with no pre-release or build parts; a version that does not parse
    // throws.
    auto version = parse_semantic_version(config.version);
    if (!version) throw context_error("invalid version: " + config.version);
    return PackageInfo{
        .name = config.app_name,
        .version = std::move(*version),
        .authors = "you",
        .description = "A shell app",
        .crate_name = "app",
    };
}

} // namespace vantry::context

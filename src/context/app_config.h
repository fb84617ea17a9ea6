#pragma once
// Product identity, the window list, build and bundle settings. Everything here is compiled in; the
// two texts that are parsed (development server address, version) end context creation when they fail.
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "context/window_definition.h"

namespace vantry::context {

// Raised while the context is built; the start-up code reports it and exits with status 101.
class context_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct SemanticVersion {
    std::uint64_t major = 0, minor = 0, patch = 0;
    std::vector<std::string> pre_release;
    std::vector<std::string> build;
    bool operator==(const SemanticVersion&) const = default;
};

// Semantic Versioning 2.0.0: MAJOR.MINOR.PATCH[-pre.release][+build], no leading zeros in numbers.
std::optional<SemanticVersion> parse_semantic_version(std::string_view text);

// An absolute URL of the kinds the configuration names (scheme "://" host [":" port] path).
struct Url {
    std::string scheme;
    std::string host;
    std::optional<std::uint16_t> port;
    std::string path = "/";
    std::string query;    // without "?"
    std::string fragment; // without "#"
    std::string text() const;
    bool operator==(const Url&) const = default;
};

std::optional<Url> parse_url(std::string_view text);

struct AppConfig {
    std::string app_name;
    std::string version;
    std::string identifier;
    std::vector<WindowDefinition> windows;
    Url dev_server_url;
    std::string frontend_folder;
    std::vector<std::string> bundle_icons;
    std::optional<std::string> csp;             // release content-security policy
    std::optional<std::string> dev_csp;         // development content-security policy
    std::map<std::string, std::string> plugins; // plug-in name -> JSON settings

    // The window with this label, or null.
    const WindowDefinition* window(std::string_view label) const;
};

struct PackageInfo {
    std::string name;
    SemanticVersion version;
    std::string authors;
    std::string description;
    std::string crate_name;
};

// Builds the configuration and package information from the compiled-in values; the variants taking
// texts exist so that start-up failure paths can be exercised with a value that does not parse.
AppConfig build_app_config();
AppConfig build_app_config(std::string_view dev_server_url);
PackageInfo build_package_info(const AppConfig& config);

} // namespace vantry::context

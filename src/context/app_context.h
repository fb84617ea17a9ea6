#pragma once
// The application context: everything the shell needs to run this application, fixed when the
// program is built and assembled once at start-up on the context-creation thread.
#include "asset_provider.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantry {

struct WindowDefinition {
    std::string label = "main";
    bool create = true;
    std::string url = "index.html";
    std::string title;
    std::uint32_t width = 800, height = 600;
    std::optional<std::uint32_t> min_width, min_height;
    bool resizable = true;
};

struct AppConfig {
    std::string app_name;
    std::string version;
    std::string identifier;
    std::vector<WindowDefinition> windows;
};

struct AppContext {
    AppConfig config;
    std::unique_ptr<assets::AssetProvider> assets; // owned heap copy of the descriptor
};

// Throws when a compiled-in value does not parse.
AppContext build_app_context(assets::FrontendAssets assets);

} // namespace vantry

#pragma once
// The application context: everything the shell needs to run the program, built once at start-up on the
// context-creation thread and read-only afterwards.
#include <memory>

#include "context/access.h"
#include "context/app_config.h"
#include "context/window_icon.h"

namespace vantry::assets {
struct FrontendAssets; // the embedded asset table's descriptor (src/assets)
}

namespace vantry::context {

struct AppContext {
    AppConfig config;                                             // with the one window, "main"
    std::shared_ptr<const assets::FrontendAssets> asset_provider; // heap copy of the descriptor
    WindowIcon default_window_icon;                               // 32 x 32 RGBA
    PackageInfo package_info;
    CommandAuthority authority;
};

// Builds the context around a heap copy of the descriptor. Throws context_error when a compiled-in text
// does not parse (development server address, version, a window pattern); with the values given it
// does not. Defined beside the asset table's library (build_app_context.cpp).
AppContext build_app_context(assets::FrontendAssets descriptor);

// The same, around a descriptor already on the heap (null in tests that need no assets).
AppContext build_app_context(std::shared_ptr<const assets::FrontendAssets> asset_provider);

} // namespace vantry::context

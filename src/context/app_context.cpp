/*
 * Assembles the start-up context from the compiled-in configuration, the package information
 * derived from it, the command authority and the built-in icon, and shares ownership of the
 * caller's asset descriptor.
 */
#include "context/app_context.h"

namespace vantry::context {

AppContext build_app_context(std::shared_ptr<const assets::FrontendAssets> asset_provider) {
    AppConfig config = build_app_config(); // identity, window "main", addresses, icons
    // Derived from config before config is moved into the result below.
    PackageInfo package_info = build_package_info(config);
    CommandAuthority authority = build_command_authority();
    return AppContext{
        .config = std::move(config),
        .asset_provider = std::move(asset_provider),
        .default_window_icon = default_window_icon(),
        .package_info = std::move(package_info),
        .authority = std::move(authority),
    };
}

} // namespace vantry::context

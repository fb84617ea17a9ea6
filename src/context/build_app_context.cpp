// Built only when the asset table's library is part of the build: it needs the descriptor's definition.
#include "assets/frontend_assets.h"
#include "context/app_context.h"

namespace vantry::context {

AppContext build_app_context(assets::FrontendAssets descriptor) {
    return build_app_context(std::make_shared<const assets::FrontendAssets>(std::move(descriptor)));
}

} // namespace vantry::context

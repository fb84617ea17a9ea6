// Test build: context creation fails the way a compiled-in value that does not parse makes it fail.
#include "context/app_context.h"
#include "frontend_assets.h"

#include <stdexcept>

namespace vantry::context {

AppContext build_app_context(assets::FrontendAssets) {
    throw std::invalid_argument("the version \"0.1\" is not a semantic version");
}

} // namespace vantry::context

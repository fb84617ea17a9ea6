// Test build: context creation fails the way a compiled-in value that does not parse makes it fail.
#include "app_context.h"

#include <stdexcept>

namespace vantry {

AppContext build_app_context(assets::FrontendAssets) {
    throw std::invalid_argument("the version \"0.1\" is not a semantic version");
}

} // namespace vantry

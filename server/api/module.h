#pragma once
// The application server at /api, for signed-in users only.
#include "services.h"

namespace vantry::api {

void mount(Services& services);

} // namespace vantry::api

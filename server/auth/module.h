#pragma once
// Mounts the /auth/v1 endpoints.
#include "services.h"

namespace vantry::auth {
void mount(Services& services);
}

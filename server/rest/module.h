#pragma once
// Mounts the REST layer at /rest/v1 with a schema cache read at start.
#include "services.h"

namespace vantry::rest {
void mount(Services& services);
}

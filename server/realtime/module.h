#pragma once
// Change feeds at /realtime/v1/websocket: one Hub and one Listener per process, started here and
// stopped at shutdown.
#include "services.h"

namespace vantry::realtime {

void mount(Services& services);

} // namespace vantry::realtime

#pragma once
// Background delivery, off the request event loops: the mail outbox, web pushes of new
// notification rows, and the daily and weekly notifications. No routes.
#include "services.h"

namespace vantry::notify {

void mount(Services& services);

} // namespace vantry::notify

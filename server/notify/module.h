#pragma once
// Background delivery, off the request event loops: the mail outbox. No routes.
#include "services.h"

namespace vantry::notify {

void mount(Services& services);

} // namespace vantry::notify

/*
 * Creates one AuthService and routes requests under /auth/v1 to its handle; the route's lambda
 * holds the shared pointer, so the service lives as long as the route.
 */
#include "auth/module.h"

#include <memory>

#include "auth/auth_service.h"

namespace vantry::auth {

void mount(Services& services) {
    auto service = std::make_shared<AuthService>(services.settings, services.pool, services.authenticator, services.mailer);
    services.router.mount("/auth/v1", [service](const http::Request& r) { return service->handle(r); });
}

} // namespace vantry::auth

#include "api/module.h"

#include <memory>

#include "api/api.h"
#include "api/route_support.h"
#include "api/route_groups.h"

namespace vantry::api {

void mount(Services& services) {
    const auto& s = services.settings;
    Settings settings;
    settings.pool = &services.pool;
    if (!s.model_url.empty())
        settings.model = ModelSettings{s.model_url, s.model_key, s.model_name, std::chrono::milliseconds(s.model_timeout_ms)};
    std::shared_ptr<Server> server = make_server(std::move(settings));
    store_support_address(services.pool, s.support_address);
    add_group_routes(*server, services);

    const auto& authenticator = services.authenticator;
    services.router.mount(
        "/api",
        [server, &authenticator](const http::Request& r) {
            // A token outlives sign-out; the session must still be open. The check holds a connection
            // only for that, never during the model call.
            auto caller = authenticator.from_request(r, {.bearer_only = true, .users_only = true});
            if (caller.refusal.reason == core::Refusal::Reason::unavailable)
                return error_reply(503, "The service is not available right now");
            return server->handle(r, caller);
        },
        http::RouteOptions{server->settings().max_body_bytes, &error_reply});
}

} // namespace vantry::api

#include "api/module.h"

#include <memory>

#include "api/api.h"

namespace vantry::api {

void mount(Services& services) {
    const auto& s = services.settings;
    Settings settings;
    if (!s.model_url.empty())
        settings.model = ModelSettings{s.model_url, s.model_key, s.model_name, std::chrono::milliseconds(s.model_timeout_ms)};
    std::shared_ptr<Server> server = make_server(std::move(settings));

    auto& pool = services.pool;
    const auto& verifier = services.verifier;
    services.router.mount(
        "/api",
        [server, &pool, &verifier](const http::Request& r) {
            std::optional<Caller> caller;
            if (auto token = auth::bearer_token(r); token && !token->empty()) {
                if (auto who = verifier.verify(*token); who && who->role == "authenticated") {
                    // A token outlives sign-out; the session must still be open. The check holds a
                    // connection only for that, never during the model call.
                    auto check = db::run_in_request_tx(pool, *who, [](PGconn*) { return http::Response{}; });
                    if (check.status == 503) return error_reply(503, "The service is not available right now");
                    if (check.status < 400) caller = Caller{who->role, who->user_id, who->claims};
                }
            }
            return server->handle(r, caller);
        },
        http::RouteOptions{server->settings().max_body_bytes, &error_reply});
}

} // namespace vantry::api

#include "realtime/module.h"

#include <memory>

#include "http/errors.h"
#include "http/url.h"
#include "realtime/realtime.h"

namespace vantry::realtime {

namespace {

struct State {
    Hub hub;
    Listener listener;
    explicit State(const std::string& conninfo) : hub(conninfo), listener(conninfo, hub) {}
};

class Socket : public http::WebSocketSession {
public:
    explicit Socket(std::shared_ptr<Session> session) : session_(std::move(session)) {}
    ~Socket() override { session_->close(); }
    void on_text(const std::string& message) override { session_->receive(message); }
    void on_close() override { session_->close(); }

private:
    std::shared_ptr<Session> session_;
};

// A user's token counts only while its session is open: after sign-out it no longer reaches rows.
TokenVerifier adapt(const auth::TokenVerifier& verifier, db::Pool& pool) {
    return [&verifier, &pool](std::string_view token) -> std::optional<Caller> {
        auto who = verifier.verify(std::string(token));
        if (!who) return std::nullopt;
        if (who->role == "authenticated" &&
            db::run_in_request_tx(pool, *who, [](PGconn*) { return http::Response{}; }).status >= 400)
            return std::nullopt;
        return Caller{who->role, who->user_id, who->claims};
    };
}

} // namespace

void mount(Services& services) {
    auto state = std::make_shared<State>(db::conninfo_with_password(services.settings.db_url, services.settings.db_password));
    state->listener.start();
    services.on_stop([state] { state->listener.stop(); });

    const auto& verifier = services.verifier;
    auto& pool = services.pool;
    services.router.mount_websocket(
        "/realtime/v1/websocket",
        [state, &verifier, &pool](const http::Request& upgrade, std::shared_ptr<http::WebSocketConnection> connection,
                           http::Response* refusal) -> std::unique_ptr<http::WebSocketSession> {
            auto apikey = http::query_param(upgrade.query, "apikey");
            if (!apikey || apikey->empty()) {
                *refusal = http::json_error(401, "no_authorization", "No API key found in request");
                return nullptr;
            }
            if (!verifier.verify(*apikey)) {
                *refusal = http::json_error(401, "bad_jwt", "Invalid API key");
                return nullptr;
            }
            // Only queues the frame: the Hub may call this from its own thread.
            auto send = [connection](std::string frame) { connection->send_text(std::move(frame)); };
            return std::make_unique<Socket>(Session::create(state->hub, std::move(send), adapt(verifier, pool), *apikey));
        });
}

} // namespace vantry::realtime

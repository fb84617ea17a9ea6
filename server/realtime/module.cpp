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
    State(const std::string& conninfo, int check_connections) : hub(conninfo, check_connections), listener(conninfo, hub) {}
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
TokenVerifier adapt(const auth::Authenticator& authenticator) {
    return [&authenticator](std::string_view token) -> std::optional<auth::Principal> {
        auto who = authenticator.from_token(token);
        if (who.refused()) return std::nullopt;
        return who;
    };
}

} // namespace

void mount(Services& services) {
    auto state = std::make_shared<State>(db::conninfo_with_password(services.settings.db_url, services.settings.db_password),
                                         services.settings.feed_check_connections);
    state->listener.start();
    services.on_stop([state] { state->listener.stop(); });

    const auto& authenticator = services.authenticator;
    services.router.mount_websocket(
        "/realtime/v1/websocket",
        [state, &authenticator](const http::Request& upgrade, std::shared_ptr<http::WebSocketConnection> connection,
                           http::Response* refusal) -> std::unique_ptr<http::WebSocketSession> {
            // The key itself is checked only as a token; a user's session is checked when a channel
            // joins under it.
            auto apikey = http::query_param(upgrade.query, "apikey");
            auto key = authenticator.from_token(apikey.value_or(""), {.confirm_session = false});
            if (key.refused()) {
                *refusal = key.refusal.reason == auth::Refusal::Reason::bad_token
                               ? http::json_error(401, "bad_jwt", "Invalid API key")
                               : http::json_error(key.refusal.status, key.refusal.code, key.refusal.message);
                return nullptr;
            }
            // Only queues the frame: the Hub may call this from its own thread.
            auto send = [connection](std::string frame) { connection->send_text(std::move(frame)); };
            return std::make_unique<Socket>(Session::create(state->hub, std::move(send), adapt(authenticator), *apikey));
        });
}

} // namespace vantry::realtime

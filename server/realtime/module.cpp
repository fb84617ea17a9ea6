/*
 * Mounts the change feed. Limits and listener timing are read from the server settings, and one
 * shared State is built holding the Hub and the Listener that feeds it. The change size limit is
 * stored in the database, then the Listener is started and its stop is registered for shutdown.
 * Each WebSocket upgrade at the feed path checks the apikey as a token and refuses the upgrade on
 * a bad one. Otherwise a new Session is wrapped in a Socket, which forwards text frames to it and
 * closes it when the socket ends.
 */
#include "realtime/module.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "http/client_address.h"
#include "http/errors.h"
#include "http/url.h"
#include "realtime/realtime.h"

namespace vantry::realtime {

namespace {

// The hub is declared before the listener, so the listener is built with a reference to a finished
// hub and is destroyed before the hub goes.
struct State {
    Hub hub;
    Listener listener;
    State(const std::string& conninfo, int check_connections, FeedLimits limits, ListenerSettings settings)
        : hub(conninfo, check_connections, limits), listener(conninfo, hub, settings) {}
};

class Socket : public http::WebSocketSession {
public:
    Socket(std::shared_ptr<State> state, std::shared_ptr<Session> session)
        : state_(std::move(state)), session_(std::move(session)) {}
    // close can run twice, once from on_close and once here; the second call finds no channels and
    // client_counted_ already false, so no count is released twice.
    ~Socket() override { session_->close(); }
    void on_text(const std::string& message) override { session_->receive(message); }
    void on_close() override { session_->close(); }

private:
    std::shared_ptr<State> state_; // the hub outlives its sessions, which leave its index and counts as they go
    std::shared_ptr<Session> session_;
};

// A user's token counts only while its session is open: after sign-out it no longer reaches rows.
TokenVerifier adapt(const core::Authenticator& authenticator) {
    // The authenticator is captured by reference, so it must outlive every session built from this
    // verifier.
    return [&authenticator](std::string_view token) -> std::optional<core::Principal> {
        auto who = authenticator.from_token(token);
        // A refused token becomes nullopt, which Session treats as an invalid token.
        if (who.refused()) return std::nullopt;
        return who;
    };
}

} // namespace

void mount(Services& services) {
    const auto& settings = services.settings;
    FeedLimits limits;
    limits.channels_per_socket = static_cast<std::size_t>(settings.feed_max_channels);
    limits.sockets_per_user = static_cast<std::size_t>(settings.feed_max_user_sockets);
    limits.sockets_per_client = static_cast<std::size_t>(settings.feed_max_client_sockets);
    limits.filter_bytes = settings.feed_max_filter_bytes;
    limits.bindings_per_socket = static_cast<std::size_t>(settings.feed_max_socket_bindings);
    ListenerSettings kept;
    kept.keep = std::chrono::seconds(settings.feed_keep_seconds);
    // The prune interval is a quarter of keep, clamped to 5..30 s: keep 120 gives 30, keep 8 gives
    // 2 and then 5, keep 600 gives 150 and then 30.
    kept.prune_every = std::max(std::chrono::seconds(5), std::min(std::chrono::seconds(30), kept.keep / 4));
    auto state = std::make_shared<State>(db::conninfo_with_password(settings.db_url, settings.db_password),
                                         settings.feed_check_connections, limits, kept);
    {
        // The database cuts rows over this size as it logs them.
        auto lease = services.pool.acquire();
        // Throwing here stops mount before the Listener is started or the route exists.
        if (!lease) throw std::runtime_error("the database cannot be reached");
        auto r = db::exec(lease.get(), "select realtime.set_max_change_bytes($1::integer)",
                          {std::to_string(settings.feed_max_change_bytes)});
        if (!r.ok())
            throw std::runtime_error(std::string("storing the change size limit failed: ") + PQerrorMessage(lease.get()));
    }
    state->listener.start();
    // The stop callback holds its own reference to state, so the Hub and Listener live at least
    // until shutdown runs it.
    services.on_stop([state] { state->listener.stop(); });

    const auto& authenticator = services.authenticator;
    services.router.mount_websocket(
        "/realtime/v1/websocket",
        [state, &authenticator,
         proxies = settings.trusted_proxies](const http::Request& upgrade, std::shared_ptr<http::WebSocketConnection> connection,
                                             http::Response* refusal) -> std::unique_ptr<http::WebSocketSession> {
            // The key itself is checked only as a token; a user's session is checked when a channel
            // joins under it.
            auto apikey = http::query_param(upgrade.query, "apikey");
            // Only the key skips the session check; channel tokens go through adapt, which calls
            // from_token without this option.
            auto key = authenticator.from_token(apikey.value_or(""), {.confirm_session = false});
            // A bad token is answered as 401 bad_jwt; any other refusal keeps its own status, code
            // and message.
            if (key.refused()) {
                *refusal = key.refusal.reason == core::Refusal::Reason::bad_token
                               ? http::json_error(401, "bad_jwt", "Invalid API key")
                               : http::json_error(key.refusal.status, key.refusal.code, key.refusal.message);
                return nullptr;
            }
            // Only queues the frame: the Hub may call this from its own thread.
            auto send = [connection](std::string frame) { connection->send_text(std::move(frame)); };
            // Session::create also counts the socket against the client address resolved through
            // the trusted proxies; a socket past that share still opens.
            return std::make_unique<Socket>(state, Session::create(state->hub, std::move(send), adapt(authenticator), *apikey,
                                                                   http::client_address(upgrade, proxies)));
        });
}

} // namespace vantry::realtime

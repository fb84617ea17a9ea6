#pragma once
// Routes of vantry-server. Modules register a handler under a path prefix ("/auth/v1", "/rest/v1",
// "/storage/v1", "/api"); the longest matching prefix wins and the handler sees the path without it.
// Handlers run on worker threads and may block (database calls); the transport never blocks on them,
// but for a route's quick handler, which is bounded by one database round trip.
// Paths that match no prefix are served from the static folder, with index.html for unknown pages.
#include <boost/asio/any_io_executor.hpp>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "http/message.h"

namespace vantry::http {

using Handler = std::function<Response(const Request&)>;

// How a route words an error reply: the transport's own refusals on that route (a body too large,
// a request it cannot parse, a handler that threw) use it, so the caller reads one shape there.
using Refusal = Response (*)(int status, const std::string& message);

// Answers a request on the connection's event loop, sparing it the trip to a worker and back, when
// that is short: one round trip to the database on a connection free right now. It waits for the
// database on the loop (the executor it is given) without blocking it, and hands its reply to
// reply exactly once, on the loop, maybe before it returns. false: not so for this request (or no
// connection is free); reply is not called and the request goes to a worker as usual.
using QuickReply = std::function<void(Response)>;
using QuickHandler = std::function<bool(const Request&, const boost::asio::any_io_executor& loop, QuickReply reply)>;

struct RouteOptions {
    std::optional<std::size_t> max_body_bytes; // default: the server's VANTRY_MAX_BODY_BYTES
    Refusal refusal = nullptr;                 // default: json_error's shape
    QuickHandler quick = {};                   // none: always on a worker
};

// A live WebSocket as its handler sees it. send_text and close may be called from any thread.
class WebSocketConnection {
public:
    virtual ~WebSocketConnection() = default;
    virtual void send_text(std::string message) = 0;
    virtual void close(unsigned short code, std::string reason) = 0;
};

// While one is alive on a thread, the text frames that thread sends are held, and handed to their
// connections' event loops when it ends, once per loop rather than once per frame: a change sent to a
// thousand sockets wakes each loop once. Frames of one connection keep their order.
class SendBatch {
public:
    // expected: about how many frames it will hold
    explicit SendBatch(std::size_t expected = 0);
    ~SendBatch();
    SendBatch(const SendBatch&) = delete;
    SendBatch& operator=(const SendBatch&) = delete;

private:
    bool owner_ = false; // the outermost batch of its thread sends
};

// One per accepted socket; the transport calls these in order, never two at once for one socket.
class WebSocketSession {
public:
    virtual ~WebSocketSession() = default;
    virtual void on_text(const std::string& message) = 0;
    virtual void on_close() {}
};

// Decides on an upgrade request. Returning a session accepts the socket; returning nullptr with
// *refusal filled refuses it with that (JSON) reply.
using WebSocketFactory = std::function<std::unique_ptr<WebSocketSession>(
    const Request& upgrade, std::shared_ptr<WebSocketConnection> connection, Response* refusal)>;

// A refusal made before any route sees the request.
struct Turned {
    int status;
    std::string code, message;
};
// Asked before every routed request and socket upgrade; a refusal answers it instead, in the route's
// shape. Set by the app (which hosts it answers), so every module's routes are covered alike.
using Gate = std::function<std::optional<Turned>(const Request&)>;

class Router {
public:
    void set_gate(Gate gate) { gate_ = std::move(gate); }
    void mount(std::string prefix, Handler handler, RouteOptions options = {});
    void mount_websocket(std::string path, WebSocketFactory factory);

    struct Match {
        const Handler* handler = nullptr;
        std::size_t max_body_bytes = 0;
        Refusal refusal = nullptr;
        const QuickHandler* quick = nullptr; // null when the route has none
        std::string rest_of_path;
    };
    // Finds the handler for a decoded path; rest_of_path is the path after the prefix ("" or "/...").
    std::optional<Match> find(const std::string& path, std::size_t default_max_body) const;
    const WebSocketFactory* find_websocket(const std::string& path) const;

    // Prefixes that never fall back to index.html: the mounted ones plus the client library's families.
    bool is_api_path(const std::string& path) const;

private:
    struct Route {
        std::string prefix;
        Handler handler;
        RouteOptions options;
    };
    std::optional<Response> turned(const Request& r, Refusal refusal) const;

    std::vector<Route> routes_;
    std::vector<std::pair<std::string, WebSocketFactory>> sockets_;
    Gate gate_;
};

bool path_has_prefix(const std::string& path, const std::string& prefix);

} // namespace vantry::http

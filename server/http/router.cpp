#include "http/router.h"

#include <algorithm>

#include "http/errors.h"

namespace vantry::http {

bool path_has_prefix(const std::string& path, const std::string& prefix) {
    if (path.compare(0, prefix.size(), prefix) != 0) return false;
    return path.size() == prefix.size() || path[prefix.size()] == '/' || prefix.back() == '/';
}

std::optional<Response> Router::turned(const Request& r, Refusal refusal) const {
    if (!gate_) return std::nullopt;
    auto t = gate_(r);
    if (!t) return std::nullopt;
    return refusal ? refusal(t->status, t->message) : json_error(t->status, t->code, t->message);
}

// Each route and socket is wrapped so the gate runs first, whenever it was set.
void Router::mount(std::string prefix, Handler handler, RouteOptions options) {
    while (prefix.size() > 1 && prefix.back() == '/') prefix.pop_back();
    Refusal refusal = options.refusal;
    handler = [this, refusal, inner = std::move(handler)](const Request& r) {
        if (auto t = turned(r, refusal)) return std::move(*t);
        return inner(r);
    };
    if (options.quick)
        options.quick = [this, refusal, inner = std::move(options.quick)](
                            const Request& r, const boost::asio::any_io_executor& loop, QuickReply reply) {
            if (turned(r, refusal)) return false; // the worker's handler answers it
            return inner(r, loop, std::move(reply));
        };
    routes_.push_back({std::move(prefix), std::move(handler), options});
    std::sort(routes_.begin(), routes_.end(), [](const Route& a, const Route& b) { return a.prefix.size() > b.prefix.size(); });
}

void Router::mount_websocket(std::string path, WebSocketFactory factory) {
    factory = [this, inner = std::move(factory)](const Request& r, std::shared_ptr<WebSocketConnection> connection,
                                                 Response* refusal) -> std::unique_ptr<WebSocketSession> {
        if (auto t = turned(r, nullptr)) {
            *refusal = std::move(*t);
            return nullptr;
        }
        return inner(r, std::move(connection), refusal);
    };
    sockets_.emplace_back(std::move(path), std::move(factory));
}

std::optional<Router::Match> Router::find(const std::string& path, std::size_t default_max_body) const {
    for (const auto& r : routes_) {
        if (!path_has_prefix(path, r.prefix)) continue;
        Match m;
        m.handler = &r.handler;
        m.max_body_bytes = r.options.max_body_bytes.value_or(default_max_body);
        m.refusal = r.options.refusal;
        if (r.options.quick) m.quick = &r.options.quick;
        m.rest_of_path = path.substr(r.prefix.size());
        return m;
    }
    return std::nullopt;
}

const WebSocketFactory* Router::find_websocket(const std::string& path) const {
    for (const auto& [p, f] : sockets_)
        if (p == path) return &f;
    return nullptr;
}

bool Router::is_api_path(const std::string& path) const {
    static const char* families[] = {"/auth/v1", "/rest/v1", "/storage/v1", "/realtime/v1", "/functions/v1", "/api"};
    for (const char* f : families)
        if (path_has_prefix(path, f)) return true;
    for (const auto& r : routes_)
        if (path_has_prefix(path, r.prefix)) return true;
    return false;
}

} // namespace vantry::http

#pragma once
// HTTP/1.1 and WebSocket transport over Boost.Beast. Each of io_threads threads runs an event loop
// that reads and writes its connections' sockets; routed handlers, socket messages and the opening of
// sockets run on a bounded pool of `workers` threads, and their replies are posted back. A route's
// quick handler (one short database round trip on a free connection) runs on the loop itself and
// waits there for the database without blocking the loop.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "http/cors.h"
#include "http/router.h"
#include "http/static_files.h"

namespace vantry::http {

struct TransportOptions {
    std::string host = "127.0.0.1";
    unsigned short port = 0; // 0: any free port (see Transport::port())
    int io_threads = 2;
    int workers = 8;
    std::size_t max_body_bytes = 1 << 20;
    std::size_t max_header_bytes = 16 * 1024;
    // A request's header must be complete this long after the connection opened or the last reply
    // went out; a body or a reply that makes no progress for its stall time is cut. So a slow but
    // steady upload or reader is served while one that only holds a connection is not.
    int header_timeout_s = 10;
    int body_stall_timeout_s = 15;
    int write_stall_timeout_s = 20;
    // Open client connections, in all and per client address (an IPv6 client by its /64). Peers
    // that are trusted proxies carry many clients, so only the total holds for them. A connection
    // over a cap is answered 429 or 503 at once and closed.
    std::size_t max_connections = 10000;
    std::size_t max_connections_per_client = 256;
    std::vector<std::string> trusted_proxies;
    // A socket whose reader falls this far behind is dropped (its client reconnects), so one slow
    // reader never holds frames for ever nor slows the loop it shares with others.
    std::size_t socket_backlog_bytes = 8u << 20;
};

class Transport {
public:
    Transport(TransportOptions options, const Router& router, const Cors& cors, const StaticFiles& files);
    ~Transport();
    Transport(const Transport&) = delete;
    Transport& operator=(const Transport&) = delete;

    void start();                // binds and starts the threads; throws when the address is taken
    unsigned short port() const; // the bound port
    void wait();                 // until stop()
    void stop();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// The transport's own view of one request, exposed for tests: splits a target into decoded path and
// raw query; nullopt when the path is badly encoded.
std::optional<std::pair<std::string, std::string>> split_target(std::string_view target);

} // namespace vantry::http

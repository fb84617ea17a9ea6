// The bytes one client sends on a connection, read the way the transport's session reads them:
// Beast's request parser with the server's header limit, the route's body limit set once the path
// is known (Content-Length checked first), keep-alive requests one after another; then the server's
// own handling of each request: target splitting and path decoding, the router, the socket upgrade
// check with its query parameters, CORS, the REST layer behind /rest/v1 and the static folder (a
// small fixture site) for every other path.
// The socket itself is left out: the session's read loop is not callable without one.
#include <boost/asio/buffer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <variant>

#include "fixtures.h"
#include "http/cors.h"
#include "http/errors.h"
#include "http/request_head.h"
#include "http/router.h"
#include "http/static_files.h"
#include "http/transport.h"
#include "http/url.h"
#include "rest/rest.h"

using namespace vantry;

namespace beast = boost::beast;
namespace bhttp = boost::beast::http;

namespace {

// Small body limits, so that inputs of a few kilobytes reach them (the server's default is 1 MiB).
constexpr std::size_t default_body_limit = 4096;
constexpr std::size_t storage_body_limit = 16384;

struct Server {
    http::Router router;
    http::Cors cors{{"http://allowed.test:5173", "vantry://app"}};
    http::StaticFiles files{VANTRY_FUZZ_SITE};
    std::string site_root = std::filesystem::canonical(VANTRY_FUZZ_SITE).string() + "/";
    std::size_t header_limit = http::TransportOptions{}.max_header_bytes;

    Server() {
        auto echo = [](const http::Request& r) {
            nlohmann::json body = {{"path", r.path}, {"query", r.query}, {"bytes", r.body.size()}};
            return http::json_reply(200, body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
        };
        router.mount("/auth/v1", echo);
        router.mount("/rest/v1", [](const http::Request& r) {
            auto prepared = rest::prepare(fuzz::schema(), r, rest::Options{});
            if (auto* reply = std::get_if<http::Response>(&prepared)) return *reply;
            return http::json_reply(200, "[]");
        });
        router.mount("/storage/v1", echo, http::RouteOptions{storage_body_limit});
        router.mount("/api/", echo);
        router.mount_websocket("/realtime/v1/websocket",
                               [](const http::Request&, std::shared_ptr<http::WebSocketConnection>, http::Response*) {
                                   return std::unique_ptr<http::WebSocketSession>();
                               });
    }
};

// Hands the parser the input a few bytes at a time, as a socket would; false once the input is spent.
struct Wire {
    std::string_view rest;
    std::size_t step;
    beast::flat_buffer buffer;

    bool more() {
        if (rest.empty()) return false;
        std::size_t n = std::min(step, rest.size());
        auto out = buffer.prepare(n);
        std::copy_n(rest.data(), n, static_cast<char*>(out.data()));
        buffer.commit(n);
        rest.remove_prefix(n);
        return true;
    }
    // Like Beast's read: put what is buffered, read more while the parser needs it. false: the
    // message ended in an error, or the connection closed first.
    bool feed(bhttp::request_parser<bhttp::string_body>& p, bool header_only) {
        while (!(header_only ? p.is_header_done() : p.is_done())) {
            beast::error_code ec;
            // Beast never hands the parser an empty buffer: it reads first.
            if (buffer.size() > 0) {
                std::size_t used = p.put(buffer.data(), ec);
                buffer.consume(used);
            } else {
                ec = bhttp::error::need_more;
            }
            if (!ec && (header_only ? p.is_header_done() : p.is_done())) return true;
            if (!ec || ec == bhttp::error::need_more) {
                if (more()) continue;
                if (!p.got_some()) return false; // closed between requests
                p.put_eof(ec);
                return !ec && (header_only ? p.is_header_done() : p.is_done());
            }
            if (ec) return false;
        }
        return true;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Server server;
    std::string_view in(reinterpret_cast<const char*>(data), size);
    Wire wire{in, 1 + size % 61, {}};
    wire.more();
    for (int n = 0; n < 64; ++n) {
        bhttp::request_parser<bhttp::string_body> parser;
        parser.header_limit(static_cast<std::uint32_t>(server.header_limit));
        parser.body_limit(std::numeric_limits<std::uint64_t>::max());
        parser.eager(false);
        if (!wire.feed(parser, true)) return 0; // 400, 431 or a closed connection
        auto& h = parser.get();
        auto target = http::split_target(h.target());
        if (!target) return 0;
        auto& [path, query] = *target;
        if (beast::websocket::is_upgrade(h)) {
            http::Request req = http::to_request(h, path, query, "");
            if (server.router.find_websocket(path)) {
                auto key = http::query_param(req.query, "apikey");
                if (auto origin = req.header("origin")) (void)server.cors.allowed(*origin);
                (void)key;
            }
            return 0; // the connection belongs to the socket from here on
        }
        std::size_t limit = default_body_limit;
        if (auto m = server.router.find(path, default_body_limit)) limit = m->max_body_bytes;
        if (auto len = parser.content_length(); len && *len > limit) return 0; // 413
        parser.body_limit(limit);
        parser.eager(true);
        if (!wire.feed(parser, false)) return 0;

        auto& msg = parser.get();
        http::Request req = http::to_request(msg.base(), path, query, "");
        req.body = std::move(msg.body());
        auto origin = req.header("origin");
        http::Response res;
        if (req.method == "OPTIONS" && req.header("access-control-request-method")) {
            res = server.cors.preflight(req);
        } else if (auto m = server.router.find(req.path, default_body_limit)) {
            req.path = m->rest_of_path;
            res = (*m->handler)(req);
        } else if (server.router.is_api_path(req.path)) {
            res = http::json_error(404, "not_found", "No such endpoint");
        } else {
            res = server.files.serve(req);
            if (res.status >= 500) fuzz::fault("the static folder answered " + std::to_string(res.status));
            if (auto file = server.files.resolve(req.path); file && !file->starts_with(server.site_root))
                fuzz::fault("the static folder serves a file outside its root: " + *file);
            if (!msg.keep_alive()) return 0;
            continue;
        }
        fuzz::check_reply(res, "the server");
        (void)server.cors.response_headers(origin);
        (void)http::parse_query(req.query);
        if (!msg.keep_alive()) return 0;
    }
    return 0;
}

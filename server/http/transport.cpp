#include "http/transport.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>
#include <iterator>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/log.h"
#include "http/client_address.h"
#include "http/compress.h"
#include "http/errors.h"
#include "http/request_head.h"
#include "http/url.h"

namespace vantry::http {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
namespace websocket = boost::beast::websocket;
using tcp = asio::ip::tcp;

std::optional<std::pair<std::string, std::string>> split_target(std::string_view target) {
    auto q = target.find('?');
    auto raw_path = target.substr(0, q);
    std::string query = q == std::string_view::npos ? "" : std::string(target.substr(q + 1));
    auto hash = query.find('#');
    if (hash != std::string::npos) query.resize(hash);
    if (raw_path.empty() || raw_path[0] != '/') return std::nullopt;
    auto path = percent_decode(raw_path, false);
    if (!path) return std::nullopt;
    return std::make_pair(std::move(*path), std::move(query));
}

namespace {

// One event loop per thread. A connection stays on the loop it was given; the loop only reads and
// writes sockets. Routed handlers (which wait on the database, a mail relay, a model or the disk) run
// on the bounded worker pool and their reply is posted back to the connection's loop, so a slow one
// holds up no other socket. New connections go to the loop with the fewest.
struct Loop {
    std::atomic<int> connections{0}; // first, so it outlives the connections the context destroys
    asio::io_context ioc{1};
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> guard;
};

// Counts one connection on its loop for as long as the connection lives.
class LoopSeat {
public:
    explicit LoopSeat(Loop& l) : loop_(&l) { ++loop_->connections; }
    LoopSeat(LoopSeat&& o) noexcept : loop_(std::exchange(o.loop_, nullptr)) {}
    LoopSeat& operator=(LoopSeat&&) = delete;
    ~LoopSeat() {
        if (loop_) --loop_->connections;
    }
    Loop* loop() const { return loop_; }

private:
    Loop* loop_;
};

// The peer's address as limits see it: an IPv4 client reached over IPv6 reads as IPv4.
std::string peer_address(const tcp::socket& socket) {
    beast::error_code ec;
    auto ep = socket.remote_endpoint(ec);
    if (ec) return "";
    auto addr = ep.address();
    if (addr.is_v6() && addr.to_v6().is_v4_mapped()) addr = asio::ip::make_address_v4(asio::ip::v4_mapped, addr.to_v6());
    return addr.to_string();
}

// One admitted connection's place under the caps, or one refusal in progress; given back when the
// connection goes, from whichever loop it lived on.
class ConnectionSeat {
public:
    ConnectionSeat() = default;
    ConnectionSeat(Transport::Impl* t, std::string key, bool refusal) : t_(t), key_(std::move(key)), refusal_(refusal) {}
    ConnectionSeat(ConnectionSeat&& o) noexcept
        : t_(std::exchange(o.t_, nullptr)), key_(std::move(o.key_)), refusal_(o.refusal_) {}
    ConnectionSeat& operator=(ConnectionSeat&&) = delete;
    ~ConnectionSeat();

private:
    Transport::Impl* t_ = nullptr;
    std::string key_; // empty: counted in the total only
    bool refusal_ = false;
};

} // namespace

struct Transport::Impl {
    TransportOptions options;
    const Router& router;
    const Cors& cors;
    const StaticFiles& files;
    // Before the loops, whose connections give their seats back as the loops are destroyed.
    std::mutex seats_mutex;
    std::size_t open_connections = 0;
    std::size_t refusals = 0;
    std::unordered_map<std::string, std::size_t> per_client;
    // Before the loops, so it goes after them: a socket the loops drop at the end may still hold a
    // strand of this pool.
    asio::thread_pool workers;
    Loop accept_loop;
    std::vector<std::unique_ptr<Loop>> loops;
    tcp::acceptor acceptor{accept_loop.ioc};
    std::vector<std::thread> threads;
    std::atomic<bool> stopped{false};
    asio::steady_timer accept_pause{accept_loop.ioc};
    std::chrono::steady_clock::time_point accept_error_logged{};

    Impl(TransportOptions o, const Router& r, const Cors& c, const StaticFiles& f)
        : options(std::move(o)), router(r), cors(c), files(f), workers(static_cast<std::size_t>(options.workers)) {
        int n = std::max(1, options.io_threads);
        for (int k = 0; k < n; ++k) loops.push_back(std::make_unique<Loop>());
    }

    Loop& quietest_loop() {
        Loop* best = loops.front().get();
        for (auto& l : loops)
            if (l->connections.load() < best->connections.load()) best = l.get();
        return *best;
    }

    void accept();
    void admit(tcp::socket socket, Loop& loop);

    // A seat for a new connection from `peer`, or the status its refusal takes (429: its client has
    // too many; 503: the server has); a refusal without a seat, when too many are already under way,
    // closes the connection at once.
    struct Admission {
        std::optional<ConnectionSeat> seat;
        int refusal = 0;
    };
    Admission take_seat(const std::string& peer) {
        // Refusals are bounded as well, since each holds a descriptor for a moment.
        constexpr std::size_t max_refusals = 128;
        std::string key = peer.empty() || is_trusted_proxy(peer, options.trusted_proxies) ? "" : client_key(peer);
        std::lock_guard lock(seats_mutex);
        int refusal = 0;
        if (open_connections >= options.max_connections)
            refusal = 503;
        else if (auto it = per_client.find(key); it != per_client.end() && it->second >= options.max_connections_per_client)
            refusal = 429;
        if (refusal) {
            if (refusals >= max_refusals) return {std::nullopt, refusal};
            ++refusals;
            return {ConnectionSeat(this, "", true), refusal};
        }
        ++open_connections;
        if (!key.empty()) ++per_client[key];
        return {ConnectionSeat(this, std::move(key), false), 0};
    }
    void give_back(const std::string& key, bool refusal) {
        std::lock_guard lock(seats_mutex);
        if (refusal) {
            --refusals;
            return;
        }
        --open_connections;
        if (key.empty()) return;
        if (auto it = per_client.find(key); it != per_client.end() && --it->second == 0) per_client.erase(it);
    }
};

namespace {
ConnectionSeat::~ConnectionSeat() {
    if (t_) t_->give_back(key_, refusal_);
}
} // namespace

Request to_request(const bhttp::request_header<>& h, std::string path, std::string query, const std::string& peer) {
    Request r;
    r.method = std::string(h.method_string());
    r.path = std::move(path);
    r.query = std::move(query);
    for (const auto& f : h) {
        std::string name(f.name_string());
        for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        auto [it, fresh] = r.headers.emplace(name, std::string(f.value()));
        if (!fresh) it->second += ", " + std::string(f.value());
    }
    r.remote_address = peer;
    return r;
}

namespace {

bhttp::response<bhttp::string_body> to_beast(Response res, unsigned version, bool keep_alive, bool head,
                                             const std::vector<std::pair<std::string, std::string>>& extra) {
    bhttp::response<bhttp::string_body> out{static_cast<bhttp::status>(res.status), version};
    bool has_type = false;
    for (const auto& [k, v] : res.headers) {
        if (beast::iequals(k, "content-type")) has_type = true;
        out.insert(k, v);
    }
    for (const auto& [k, v] : extra) out.insert(k, v);
    if (!has_type && !res.body.empty()) out.set(bhttp::field::content_type, "application/json; charset=utf-8");
    out.keep_alive(keep_alive);
    out.body() = std::move(res.body);
    if (res.status == 204 || res.status == 304) {
        out.body().clear();
    } else {
        out.prepare_payload();
        if (head) out.body().clear();
    }
    return out;
}

class WsConnection;

class HttpSession : public std::enable_shared_from_this<HttpSession> {
public:
    // The read buffer holds only what the parser has not taken yet: at most a header, a chunk-size
    // line or the trailer, plus one read. Beast limits none of the last two, so without a bound an
    // endless chunk extension or trailer would be buffered until the body stall time.
    // `refusal` (429 or 503) answers the connection's first request with that status and closes it.
    HttpSession(tcp::socket socket, Transport::Impl& t, LoopSeat seat, ConnectionSeat place, std::string peer, int refusal)
        : stream_(std::move(socket)), t_(t), seat_(std::move(seat)), place_(std::move(place)),
          buffer_(t.options.max_header_bytes + 64 * 1024), peer_(std::move(peer)), refusal_(refusal) {}
    void run() {
        asio::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->read_header(); });
    }

private:
    void read_header() {
        path_.clear();
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(t_.options.max_header_bytes));
        // The route's own limit is set once the path is known (Beast treats "no limit" as zero here).
        parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
        // One deadline for the whole header, however it trickles in; a refusal waits less for it.
        int allowed = refusal_ ? std::min(t_.options.header_timeout_s, 2) : t_.options.header_timeout_s;
        stream_.expires_after(std::chrono::seconds(allowed));
        bhttp::async_read_header(stream_, buffer_, *parser_,
                                 [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_header(ec); });
    }

    void on_header(beast::error_code ec) {
        if (ec == bhttp::error::end_of_stream || ec == asio::error::eof || ec == beast::error::timeout ||
            ec == asio::error::connection_reset || ec == asio::error::operation_aborted) {
            return close();
        }
        if (ec == bhttp::error::header_limit) return fail(431, "headers_too_large", "Request headers are too large");
        if (ec) return fail(400, "bad_request", "The request could not be parsed");
        auto& h = parser_->get();
        auto target = split_target(h.target());
        if (!target) {
            // Undecodable, but its raw prefix still says whose shape the refusal takes.
            path_ = std::string(h.target().substr(0, h.target().find('?')));
            return fail(400, "bad_request", "The request path is badly encoded");
        }
        path_ = target->first;
        query_ = target->second;
        if (refusal_ == 429) return fail(429, "too_many_connections", "Too many open connections from this address");
        if (refusal_) return fail(503, "server_busy", "The server has too many open connections; try again shortly");
        if (websocket::is_upgrade(h)) return upgrade();
        std::size_t limit = t_.options.max_body_bytes;
        if (auto m = t_.router.find(path_, t_.options.max_body_bytes)) limit = m->max_body_bytes;
        if (auto len = parser_->content_length(); len && *len > limit)
            return fail(413, "payload_too_large", "The request body is too large");
        parser_->body_limit(limit);
        if (beast::iequals(h[bhttp::field::expect], "100-continue")) {
            // Clients that ask wait for this before sending the body.
            auto cont = std::make_shared<bhttp::response<bhttp::empty_body>>(bhttp::status::continue_, h.version());
            return send(cont, [self = shared_from_this()](beast::error_code e) {
                if (e) return self->close();
                self->read_body();
            });
        }
        // A message without a body (most GETs) is complete with its header: no second read to wait for.
        if (parser_->is_done()) return on_body({});
        read_body();
    }

    // Piece by piece, each with the stall time: a body is cut when it stops, not when it is slow.
    void read_body() {
        stream_.expires_after(std::chrono::seconds(t_.options.body_stall_timeout_s));
        bhttp::async_read_some(stream_, buffer_, *parser_, [self = shared_from_this()](beast::error_code e, std::size_t) {
            if (!e && !self->parser_->is_done()) return self->read_body();
            self->on_body(e);
        });
    }

    // Writes a reply piece by piece, each with the write stall time, so a client that stops reading
    // is cut (and the reply freed) while one that reads slowly gets all of it.
    template <class Body>
    void send(std::shared_ptr<bhttp::response<Body>> msg, std::function<void(beast::error_code)> then) {
        auto out = std::make_shared<bhttp::response_serializer<Body>>(*msg);
        send_some(std::move(msg), std::move(out), std::move(then));
    }
    template <class Body>
    void send_some(std::shared_ptr<bhttp::response<Body>> msg, std::shared_ptr<bhttp::response_serializer<Body>> out,
                   std::function<void(beast::error_code)> then) {
        stream_.expires_after(std::chrono::seconds(t_.options.write_stall_timeout_s));
        bhttp::async_write_some(
            stream_, *out,
            [self = shared_from_this(), msg, out, then = std::move(then)](beast::error_code ec, std::size_t) mutable {
                if (!ec && !out->is_done()) return self->send_some(std::move(msg), std::move(out), std::move(then));
                self->stream_.expires_never();
                then(ec);
            });
    }

    void on_body(beast::error_code ec) {
        if (ec == bhttp::error::body_limit) return fail(413, "payload_too_large", "The request body is too large");
        if (ec == beast::error::timeout || ec == asio::error::eof || ec == bhttp::error::end_of_stream ||
            ec == bhttp::error::partial_message || ec == asio::error::connection_reset) {
            return close();
        }
        if (ec) return fail(400, "bad_request", "The request could not be parsed");
        stream_.expires_never();
        auto& msg = parser_->get();
        Request req = to_request(msg.base(), path_, query_, peer_);
        req.body = std::move(msg.body());
        version_ = msg.version();
        keep_alive_ = msg.keep_alive();
        head_ = msg.method() == bhttp::verb::head;
        origin_ = req.header("origin");
        dispatch(std::move(req));
    }

    // A handler's failure is logged and answered as JSON; the connection goes on.
    template <class Make>
    Response guarded(const Request& req, const std::string& path, Make&& make) const {
        try {
            return make();
        } catch (const std::exception& e) {
            core::log("vantry-server", "handler failed on ", req.method, ' ', path, ": ", e.what());
            return refusal(500, "internal_error", "The server failed to handle this request");
        }
    }
    template <class Make>
    Response guarded_path(Make&& make) const {
        try {
            return make();
        } catch (const std::exception& e) {
            core::log("vantry-server", "reply failed on ", path_, ": ", e.what());
            return refusal(500, "internal_error", "The server failed to handle this request");
        }
    }

    // Preflights and unknown paths are answered on the loop. A routed handler or a static file (whose
    // compression takes a while on a first read) runs on a worker, and its reply comes back to this
    // connection's loop.
    void dispatch(Request req) {
        if (req.method == "OPTIONS" && req.header("access-control-request-method"))
            return write(guarded(req, path_, [&] { return t_.cors.preflight(req); }));
        auto m = t_.router.find(req.path, t_.options.max_body_bytes);
        if (!m) {
            if (t_.router.is_api_path(req.path)) return write(json_error(404, "not_found", "No such endpoint"));
            return asio::post(t_.workers, [self = shared_from_this(), req = std::move(req)] {
                Response res = self->guarded(req, self->path_, [&] { return self->t_.files.serve(req); });
                self->reply_from_worker(std::move(res));
            });
        }
        req.path = m->rest_of_path;
        if (m->quick) {
            auto replied = std::make_shared<bool>(false);
            auto accept = req.header("accept-encoding").value_or("");
            auto reply = [self = shared_from_this(), replied, accept](Response res) {
                *replied = true;
                self->quick_reply(std::move(res), accept);
            };
            try {
                if ((*m->quick)(req, stream_.get_executor(), std::move(reply))) return;
            } catch (const std::exception& e) {
                core::log("vantry-server", "handler failed on ", req.method, ' ', path_, ": ", e.what());
                if (!*replied) write(refusal(500, "internal_error", "The server failed to handle this request"));
                return;
            }
        }
        asio::post(t_.workers, [self = shared_from_this(), handler = m->handler, req = std::move(req)]() mutable {
            Response res = self->guarded(req, self->path_, [&] {
                Response r = (*handler)(req);
                compress_reply(r, req.header("accept-encoding").value_or(""));
                return r;
            });
            self->reply_from_worker(std::move(res));
        });
    }

    // A quick handler's reply, on the loop. Compressing a large body would hold up the loop's other
    // sockets: a worker does it.
    void quick_reply(Response res, const std::string& accept) {
        try {
            if (res.body.size() < min_compressed_bytes || choose_encoding(accept) == Encoding::identity) {
                compress_reply(res, accept); // at most marks it Vary here
                return write(std::move(res));
            }
            asio::post(t_.workers, [self = shared_from_this(), res = std::move(res), accept]() mutable {
                Response out = self->guarded_path([&] {
                    compress_reply(res, accept);
                    return std::move(res);
                });
                self->reply_from_worker(std::move(out));
            });
        } catch (const std::exception& e) {
            core::log("vantry-server", "reply failed on ", path_, ": ", e.what());
            close();
        }
    }

    void reply_from_worker(Response res) {
        auto loop = stream_.get_executor();
        asio::post(loop, [self = shared_from_this(), res = std::move(res)]() mutable { self->write(std::move(res)); });
    }

    void write(Response res) {
        std::vector<std::pair<std::string, std::string>> extra;
        bool has_cors = false;
        for (const auto& h : res.headers)
            if (beast::iequals(h.first, "access-control-allow-origin")) has_cors = true;
        if (!has_cors) extra = t_.cors.response_headers(origin_);
        auto msg = std::make_shared<bhttp::response<bhttp::string_body>>(
            to_beast(std::move(res), version_, keep_alive_ && !t_.stopped, head_, extra));
        bool keep = msg->keep_alive();
        send(std::move(msg), [self = shared_from_this(), keep](beast::error_code ec) {
            if (ec || !keep) return self->close();
            self->read_header();
        });
    }

    // An error reply in the shape of the route the request was for, when its path is known.
    Response refusal(int status, const std::string& code, const std::string& message) const {
        if (!path_.empty())
            if (auto m = t_.router.find(path_, 0); m && m->refusal) return m->refusal(status, message);
        return json_error(status, code, message);
    }

    // An error found by the transport itself: reply and drop the connection, since the rest of the
    // stream can no longer be trusted.
    void fail(int status, const std::string& code, const std::string& message) {
        Response res = refusal(status, code, message);
        std::optional<std::string> origin;
        if (parser_ && parser_->is_header_done()) {
            auto o = parser_->get()[bhttp::field::origin];
            if (!o.empty()) origin = std::string(o);
        }
        auto msg = std::make_shared<bhttp::response<bhttp::string_body>>(
            to_beast(res, 11, false, false, t_.cors.response_headers(origin)));
        if (status == 503) msg->set(bhttp::field::retry_after, "1");
        stream_.expires_after(std::chrono::seconds(5));
        bhttp::async_write(stream_, *msg, [self = shared_from_this(), msg](beast::error_code e, std::size_t) {
            if (e) return self->close();
            self->linger();
        });
    }

    // After an early refusal the client may still be sending its body. Closing with unread data
    // resets the connection and the client loses the reply, so read and drop what is still coming
    // (bounded in bytes and time) before the socket goes.
    void linger() {
        beast::error_code ec;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
        stream_.expires_after(std::chrono::seconds(5));
        drain_buffer_.resize(64 * 1024);
        drain_left_ = 64u << 20;
        drain();
    }
    void drain() {
        stream_.async_read_some(asio::buffer(drain_buffer_), [self = shared_from_this()](beast::error_code e, std::size_t n) {
            if (e || n >= self->drain_left_) return;
            self->drain_left_ -= n;
            self->drain();
        });
    }

    void close() {
        beast::error_code ec;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    }

    void upgrade();
    std::vector<std::pair<std::string, std::string>> cors_headers() const { return t_.cors.response_headers(origin_); }

    beast::tcp_stream stream_;
    Transport::Impl& t_;
    LoopSeat seat_;
    ConnectionSeat place_;
    beast::flat_buffer buffer_;
    std::vector<char> drain_buffer_;
    std::size_t drain_left_ = 0;
    std::optional<bhttp::request_parser<bhttp::string_body>> parser_;
    std::string peer_, path_, query_;
    std::optional<std::string> origin_;
    unsigned version_ = 11;
    bool keep_alive_ = false;
    bool head_ = false;
    int refusal_ = 0;

    friend class WsConnection;
};

class WsConnection : public WebSocketConnection, public std::enable_shared_from_this<WsConnection> {
public:
    WsConnection(beast::tcp_stream stream, Transport::Impl& t, LoopSeat seat, ConnectionSeat place)
        : ws_(std::move(stream)), t_(t), seat_(std::move(seat)), place_(std::move(place)),
          handler_strand_(asio::make_strand(t.workers)) {}

    void set_session(std::unique_ptr<WebSocketSession> s) { session_ = std::move(s); }

    // Answers the upgrade request with a plain HTTP reply instead of accepting it.
    void refuse(Response res, std::vector<std::pair<std::string, std::string>> extra) {
        asio::post(ws_.get_executor(), [self = shared_from_this(), res = std::move(res), extra = std::move(extra)] {
            auto msg = std::make_shared<bhttp::response<bhttp::string_body>>(to_beast(res, 11, false, false, extra));
            bhttp::async_write(self->ws_.next_layer(), *msg, [self, msg](beast::error_code, std::size_t) {
                beast::error_code ec;
                self->ws_.next_layer().socket().shutdown(tcp::socket::shutdown_send, ec);
                self->closed_ = true;
            });
        });
    }

    // Called from a worker: the stream is touched on its own loop only.
    void accept(bhttp::request<bhttp::string_body> req) {
        asio::post(ws_.get_executor(), [self = shared_from_this(), req = std::move(req)] {
            self->ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
            self->ws_.read_message_max(1 << 20);
            self->ws_.async_accept(req, [self](beast::error_code ec) {
                if (ec) return self->finish();
                self->open_ = true;
                self->flush();
                self->read();
            });
        });
    }

    void send_text(std::string message) override {
        if (held_frames) {
            held_frames->emplace_back(shared_from_this(), std::move(message));
            return;
        }
        asio::post(ws_.get_executor(),
                   [self = shared_from_this(), m = std::move(message)]() mutable { self->enqueue(std::move(m)); });
    }

    // On the connection's loop.
    void enqueue(std::string m) {
        if (closed_) return;
        if (queued_bytes_ + m.size() > t_.options.socket_backlog_bytes) return drop();
        queued_bytes_ += m.size();
        queue_.push_back(std::move(m));
        if (open_) flush();
    }

    asio::any_io_executor executor() { return ws_.get_executor(); }
    Loop* loop() const { return seat_.loop(); }

    // The frames a SendBatch of this thread holds.
    static thread_local std::vector<std::pair<std::shared_ptr<WsConnection>, std::string>>* held_frames;

    void close(unsigned short code, std::string reason) override {
        asio::post(ws_.get_executor(), [self = shared_from_this(), code, reason = std::move(reason)] {
            if (self->closed_ || self->closing_) return;
            self->closing_ = true;
            self->close_reason_ = websocket::close_reason(static_cast<websocket::close_code>(code), reason);
            if (!self->writing_) self->do_close();
        });
    }

private:
    void flush() {
        if (writing_ || closed_) return;
        if (queue_.empty()) {
            if (closing_) do_close();
            return;
        }
        writing_ = true;
        ws_.text(true);
        ws_.async_write(asio::buffer(queue_.front()), [self = shared_from_this()](beast::error_code ec, std::size_t) {
            self->writing_ = false;
            self->queued_bytes_ -= self->queue_.front().size();
            self->queue_.pop_front();
            if (ec) return self->finish();
            self->flush();
        });
    }

    // The reader does not keep up: no close handshake (it would wait behind the unread frames), the
    // connection is cut and its client opens a new one.
    void drop() {
        core::log("vantry-server", "dropped a socket whose reader fell ", queued_bytes_, " bytes behind");
        beast::error_code ec;
        beast::get_lowest_layer(ws_).socket().shutdown(tcp::socket::shutdown_both, ec);
        beast::get_lowest_layer(ws_).socket().close(ec);
        finish();
    }

    void do_close() {
        ws_.async_close(close_reason_, [self = shared_from_this()](beast::error_code) { self->finish(); });
    }

    void read() {
        ws_.async_read(in_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec) return self->finish();
            if (self->ws_.got_text()) {
                auto text = beast::buffers_to_string(self->in_.data());
                asio::post(self->handler_strand_, [self, text = std::move(text)] {
                    if (self->session_ && !self->ended_) {
                        try {
                            self->session_->on_text(text);
                        } catch (const std::exception& e) { core::log("vantry-server", "socket handler failed: ", e.what()); }
                    }
                });
            }
            self->in_.consume(self->in_.size());
            self->read();
        });
    }

    void finish() {
        if (closed_) return;
        closed_ = true;
        // A write in flight still reads the front frame and pops it when it completes.
        if (writing_)
            queue_.erase(std::next(queue_.begin()), queue_.end());
        else
            queue_.clear();
        queued_bytes_ = queue_.empty() ? 0 : queue_.front().size();
        asio::post(handler_strand_, [self = shared_from_this()] {
            if (self->ended_) return;
            self->ended_ = true;
            if (self->session_) {
                try {
                    self->session_->on_close();
                } catch (const std::exception&) {}
                self->session_.reset(); // breaks the session's hold on this connection
            }
        });
    }

    websocket::stream<beast::tcp_stream> ws_;
    Transport::Impl& t_;
    LoopSeat seat_;
    ConnectionSeat place_;
    asio::strand<asio::thread_pool::executor_type> handler_strand_;
    std::unique_ptr<WebSocketSession> session_;
    beast::flat_buffer in_;
    std::deque<std::string> queue_;
    std::size_t queued_bytes_ = 0;
    websocket::close_reason close_reason_;
    bool open_ = false, writing_ = false, closing_ = false, closed_ = false;
    bool ended_ = false; // touched on the handler strand only
};

void HttpSession::upgrade() {
    auto& h = parser_->get();
    Request req = to_request(h.base(), path_, query_, peer_);
    origin_ = req.header("origin");
    version_ = h.version();
    const WebSocketFactory* factory = t_.router.find_websocket(path_);
    if (!factory) return fail(404, "not_found", "No socket at this path");
    if (origin_ && !t_.cors.allowed(*origin_)) return fail(403, "origin_not_allowed", "This origin may not open a socket");
    // The request's read timer ends here: from now on the socket's own timeouts (idle, handshake) rule.
    stream_.expires_never();
    auto conn = std::make_shared<WsConnection>(std::move(stream_), t_, std::move(seat_), std::move(place_));
    auto upgrade_msg = parser_->release();
    asio::post(t_.workers,
               [conn, factory, req = std::move(req), upgrade_msg = std::move(upgrade_msg), self = shared_from_this()]() mutable {
                   Response refusal = json_error(403, "forbidden", "The socket was refused");
                   std::unique_ptr<WebSocketSession> session;
                   try {
                       session = (*factory)(req, conn, &refusal);
                   } catch (const std::exception& e) {
                       core::log("vantry-server", "socket factory failed: ", e.what());
                       refusal = json_error(500, "internal_error", "The server failed to open the socket");
                   }
                   if (!session) return conn->refuse(std::move(refusal), self->cors_headers());
                   conn->set_session(std::move(session));
                   conn->accept(std::move(upgrade_msg));
               });
}

} // namespace

namespace {
thread_local std::vector<std::pair<std::shared_ptr<WsConnection>, std::string>>* WsConnection::held_frames = nullptr;
} // namespace

SendBatch::SendBatch(std::size_t expected) {
    if (WsConnection::held_frames) return;
    WsConnection::held_frames = new std::vector<std::pair<std::shared_ptr<WsConnection>, std::string>>();
    WsConnection::held_frames->reserve(expected);
    owner_ = true;
}

SendBatch::~SendBatch() {
    if (!owner_) return;
    std::unique_ptr<std::vector<std::pair<std::shared_ptr<WsConnection>, std::string>>> held(WsConnection::held_frames);
    WsConnection::held_frames = nullptr;
    std::vector<std::pair<Loop*, std::vector<std::pair<std::shared_ptr<WsConnection>, std::string>>>> loops;
    for (auto& frame : *held) {
        Loop* loop = frame.first->loop();
        auto it = std::find_if(loops.begin(), loops.end(), [&](auto& l) { return l.first == loop; });
        if (it == loops.end()) it = loops.insert(loops.end(), {loop, {}});
        it->second.push_back(std::move(frame));
    }
    for (auto& [loop, frames] : loops) {
        auto ex = frames.front().first->executor(); // before the frames move into the handler
        asio::post(ex, [frames = std::move(frames)]() mutable {
            for (auto& [connection, message] : frames) connection->enqueue(std::move(message));
        });
    }
}

void Transport::Impl::accept() {
    Loop& loop = quietest_loop();
    acceptor.async_accept(loop.ioc, [this, &loop](beast::error_code ec, tcp::socket socket) {
        if (stopped || ec == asio::error::operation_aborted) return;
        if (!ec) {
            admit(std::move(socket), loop);
            return accept();
        }
        // Out of descriptors or memory: trying again at once would fail the same way and spin, so
        // wait a moment for connections to close.
        auto now = std::chrono::steady_clock::now();
        if (now - accept_error_logged > std::chrono::seconds(10)) {
            accept_error_logged = now;
            core::log("vantry-server", "accepting a connection failed (", ec.message(), "); pausing before the next");
        }
        accept_pause.expires_after(std::chrono::milliseconds(50));
        accept_pause.async_wait([this](beast::error_code e) {
            if (!e && !stopped) accept();
        });
    });
}

void Transport::Impl::admit(tcp::socket socket, Loop& loop) {
    std::string peer = peer_address(socket);
    auto admission = take_seat(peer);
    if (!admission.seat) return; // too many refusals under way: the socket closes here
    beast::error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored); // replies are small; do not wait to coalesce
    std::make_shared<HttpSession>(std::move(socket), *this, LoopSeat(loop), std::move(*admission.seat), std::move(peer),
                                  admission.refusal)
        ->run();
}

namespace {
std::vector<Loop*> all_loops(Transport::Impl& i) {
    std::vector<Loop*> out{&i.accept_loop};
    for (auto& l : i.loops) out.push_back(l.get());
    return out;
}
} // namespace

Transport::Transport(TransportOptions options, const Router& router, const Cors& cors, const StaticFiles& files)
    : impl_(std::make_unique<Impl>(std::move(options), router, cors, files)) {}

Transport::~Transport() {
    stop();
    wait();
}

void Transport::start() {
    auto& i = *impl_;
    tcp::endpoint ep{asio::ip::make_address(i.options.host), i.options.port};
    i.acceptor.open(ep.protocol());
    i.acceptor.set_option(asio::socket_base::reuse_address(true));
    i.acceptor.bind(ep);
    i.acceptor.listen(asio::socket_base::max_listen_connections);
    for (auto* l : all_loops(i)) l->guard.emplace(l->ioc.get_executor());
    i.accept();
    for (auto* l : all_loops(i)) i.threads.emplace_back([l] { l->ioc.run(); });
}

unsigned short Transport::port() const { return impl_->acceptor.local_endpoint().port(); }

void Transport::wait() {
    for (auto& t : impl_->threads)
        if (t.joinable()) t.join();
    impl_->threads.clear();
}

void Transport::stop() {
    auto& i = *impl_;
    if (i.stopped.exchange(true)) return;
    asio::post(i.accept_loop.ioc, [&i] {
        beast::error_code ec;
        i.acceptor.close(ec);
    });
    for (auto* l : all_loops(i)) {
        l->guard.reset();
        l->ioc.stop();
    }
    i.workers.join();
}

} // namespace vantry::http

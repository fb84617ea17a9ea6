// The transport against a real socket: prefix routing, per-route body limits, handler failures,
// preflights, and the WebSocket path with its handler interface.
#include <gtest/gtest.h>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <nlohmann/json.hpp>

#include <future>
#include <optional>
#include <stdexcept>

#include "decode.h"
#include "http/errors.h"
#include "http/transport.h"

using namespace vantry;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

class EchoSocket : public http::WebSocketSession {
public:
    EchoSocket(std::shared_ptr<http::WebSocketConnection> c, std::promise<void>* closed) : c_(std::move(c)), closed_(closed) {}
    void on_text(const std::string& m) override {
        if (m == "bye") return c_->close(1000, "bye");
        c_->send_text("echo:" + m);
    }
    void on_close() override {
        if (closed_) closed_->set_value();
    }

private:
    std::shared_ptr<http::WebSocketConnection> c_;
    std::promise<void>* closed_;
};

class TransportTest : public ::testing::Test {
protected:
    void SetUp() override {
        router.mount("/echo", [](const http::Request& r) {
            nlohmann::json j = {{"method", r.method}, {"path", r.path},           {"query", r.query},
                                {"body", r.body},     {"peer", r.remote_address}, {"x", r.header("x-test").value_or("")}};
            return http::json_reply(200, j.dump());
        });
        router.mount("/echo/deeper", [](const http::Request& r) { return http::json_reply(200, "\"deeper:" + r.path + "\""); });
        router.mount("/small", [](const http::Request&) { return http::json_reply(200, "{}"); }, {std::size_t{10}});
        router.mount("/blocks", [this](const http::Request&) {
            entered.set_value();
            release.wait();
            return http::json_reply(200, "{}");
        });
        router.mount("/big", [](const http::Request&) {
            nlohmann::json rows = nlohmann::json::array();
            for (int i = 0; i < 300; ++i)
                rows.push_back({{"id", i}, {"name", "task " + std::to_string(i)}, {"done", i % 2 == 0}});
            return http::json_reply(200, rows.dump());
        });
        router.mount("/throws", [](const http::Request&) -> http::Response { throw std::runtime_error("boom"); });
        // A quick handler: answers at once, holds its reply until another request lets it go, throws,
        // or leaves the request to the route's handler on a worker.
        http::RouteOptions quick;
        quick.quick = [this](const http::Request& r, const asio::any_io_executor&, http::QuickReply reply) {
            if (r.query == "hold") {
                held = std::move(reply);
                return true;
            }
            if (r.query == "release" && held) {
                (*held)(http::json_reply(200, "\"released\""));
                held.reset();
            }
            if (r.query == "throws") throw std::runtime_error("boom");
            if (r.query == "worker") return false;
            reply(http::json_reply(200, "\"on the loop\""));
            return true;
        };
        router.mount(
            "/quick", [](const http::Request&) { return http::json_reply(200, "\"on a worker\""); }, quick);
        router.mount_websocket("/ws",
                               [this](const http::Request& r, std::shared_ptr<http::WebSocketConnection> c,
                                      http::Response* refusal) -> std::unique_ptr<http::WebSocketSession> {
                                   if (r.query.find("apikey=ok") == std::string::npos) {
                                       *refusal = http::json_error(401, "bad_jwt", "no key");
                                       return nullptr;
                                   }
                                   return std::make_unique<EchoSocket>(std::move(c), &closed);
                               });
        http::TransportOptions o;
        o.max_body_bytes = 1000;
        transport = std::make_unique<http::Transport>(o, router, cors, files);
        transport->start();
        port = transport->port();
    }
    void TearDown() override { transport->stop(); }

    bhttp::response<bhttp::string_body> request(bhttp::verb method, const std::string& target, const std::string& body = "",
                                                const std::vector<std::pair<std::string, std::string>>& headers = {}) {
        asio::io_context ioc;
        beast::tcp_stream s(ioc);
        s.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
        bhttp::request<bhttp::string_body> req{method, target, 11};
        req.set(bhttp::field::host, "x");
        for (auto& [k, v] : headers) req.set(k, v);
        req.body() = body;
        req.prepare_payload();
        bhttp::write(s, req);
        beast::flat_buffer buf;
        bhttp::response<bhttp::string_body> res;
        bhttp::read(s, buf, res);
        return res;
    }

    http::Router router;
    http::Cors cors{{"http://allowed.test"}};
    http::StaticFiles files{""};
    std::unique_ptr<http::Transport> transport;
    unsigned short port = 0;
    std::promise<void> closed;
    std::promise<void> entered;
    std::shared_future<void> release;
    std::optional<http::QuickReply> held; // touched on the one loop of the quick test only
};

nlohmann::json body_of(const bhttp::response<bhttp::string_body>& r) { return nlohmann::json::parse(r.body()); }

} // namespace

TEST_F(TransportTest, LongestPrefixWinsAndTheHandlerSeesTheRest) {
    auto r = request(bhttp::verb::post, "/echo/a%20b?x=1+2", "hello", {{"X-Test", "yes"}});
    EXPECT_EQ(r.result_int(), 200);
    auto j = body_of(r);
    EXPECT_EQ(j["path"], "/a b");
    EXPECT_EQ(j["query"], "x=1+2");
    EXPECT_EQ(j["body"], "hello");
    EXPECT_EQ(j["x"], "yes");
    EXPECT_EQ(j["peer"], "127.0.0.1");
    EXPECT_EQ(body_of(request(bhttp::verb::get, "/echo")).at("path"), "");
    EXPECT_EQ(request(bhttp::verb::get, "/echo/deeper/x").body(), "\"deeper:/x\"");
    EXPECT_EQ(request(bhttp::verb::get, "/echoes").result_int(), 404) << "a prefix ends at a slash";
}

TEST_F(TransportTest, BodyLimitsArePerRouteAndAnswered413) {
    EXPECT_EQ(request(bhttp::verb::post, "/small", "0123456789").result_int(), 200);
    auto r = request(bhttp::verb::post, "/small", "0123456789a");
    EXPECT_EQ(r.result_int(), 413);
    EXPECT_EQ(body_of(r)["code"], "payload_too_large");
    EXPECT_EQ(request(bhttp::verb::post, "/echo", std::string(1000, 'x')).result_int(), 200);
    EXPECT_EQ(request(bhttp::verb::post, "/echo", std::string(1001, 'x')).result_int(), 413);
}

TEST_F(TransportTest, AChunkedBodyOverTheLimitIsRefusedToo) {
    asio::io_context ioc;
    beast::tcp_stream s(ioc);
    s.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    std::string raw =
        "POST /small HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n8\r\n01234567\r\n8\r\n01234567\r\n0\r\n\r\n";
    asio::write(s.socket(), asio::buffer(raw));
    beast::flat_buffer buf;
    bhttp::response<bhttp::string_body> res;
    bhttp::read(s, buf, res);
    EXPECT_EQ(res.result_int(), 413);
}

TEST_F(TransportTest, AnEndlessChunkExtensionOrTrailerIsRefusedNotBuffered) {
    for (std::string start : {"1;x=", "0\r\nx-trailer: "}) {
        asio::io_context ioc;
        beast::tcp_stream s(ioc);
        s.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
        std::string raw = "POST /echo HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n" + start;
        asio::write(s.socket(), asio::buffer(raw));
        asio::write(s.socket(), asio::buffer(std::string(1 << 20, 'a'))); // no line end ever comes
        beast::flat_buffer buf;
        bhttp::response<bhttp::string_body> res;
        s.expires_after(std::chrono::seconds(10)); // the server waits 15 s for a stalled body
        beast::error_code ec;
        bhttp::read(s, buf, res, ec);
        ASSERT_FALSE(ec) << start << ": " << ec.message();
        EXPECT_EQ(res.result_int(), 400) << start;
        EXPECT_EQ(body_of(res)["code"], "bad_request") << start;
    }
}

TEST_F(TransportTest, AFailingHandlerGivesJsonAndTheServerGoesOn) {
    auto r = request(bhttp::verb::get, "/throws");
    EXPECT_EQ(r.result_int(), 500);
    EXPECT_EQ(body_of(r)["code"], "internal_error");
    EXPECT_EQ(request(bhttp::verb::get, "/echo").result_int(), 200);
}

TEST_F(TransportTest, AHandlerThatBlocksHoldsUpNoOtherOpenConnection) {
    std::promise<void> go;
    release = go.get_future().share();
    auto blocked = std::async(std::launch::async, [this] { return request(bhttp::verb::get, "/blocks").result_int(); });
    struct Opens {
        std::promise<void>& p;
        ~Opens() { p.set_value(); } // before the wait for `blocked`, also when an assertion ends the test
    } opens{go};
    entered.get_future().wait();
    // Several connections open at once, as a browser keeps them, each asking while the handler waits.
    asio::io_context ioc;
    std::vector<std::unique_ptr<beast::tcp_stream>> streams;
    for (int k = 0; k < 6; ++k) {
        streams.push_back(std::make_unique<beast::tcp_stream>(ioc));
        streams.back()->connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    }
    for (int round = 0; round < 2; ++round) {
        for (auto& s : streams) {
            bhttp::request<bhttp::string_body> req{bhttp::verb::get, "/echo", 11};
            req.set(bhttp::field::host, "x");
            bhttp::write(*s, req);
        }
        for (auto& s : streams) {
            s->expires_after(std::chrono::seconds(5));
            beast::flat_buffer buf;
            bhttp::response<bhttp::string_body> res;
            beast::error_code ec;
            bhttp::read(*s, buf, res, ec);
            ASSERT_FALSE(ec) << ec.message();
            EXPECT_EQ(res.result_int(), 200);
        }
    }
    EXPECT_FALSE(blocked.wait_for(std::chrono::seconds(0)) == std::future_status::ready);
}

TEST_F(TransportTest, AQuickHandlerRepliesOnItsLoopNowOrLaterWithoutHoldingItUp) {
    // One loop, so every connection below shares it.
    http::TransportOptions o;
    o.io_threads = 1;
    http::Transport one_loop(o, router, cors, files);
    one_loop.start();
    port = one_loop.port();

    asio::io_context ioc;
    beast::tcp_stream waiting(ioc);
    waiting.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    bhttp::request<bhttp::string_body> hold{bhttp::verb::get, "/quick?hold", 11};
    hold.set(bhttp::field::host, "x");
    bhttp::write(waiting, hold);

    struct Case {
        const char* query;
        int status;
        std::string body;
    };
    for (const Case& c : std::vector<Case>{{"now", 200, "\"on the loop\""},
                                           {"worker", 200, "\"on a worker\""},
                                           {"throws", 500, "internal_error"},
                                           {"release", 200, "\"on the loop\""}}) {
        auto r = request(bhttp::verb::get, std::string("/quick?") + c.query);
        EXPECT_EQ(r.result_int(), c.status) << c.query;
        EXPECT_NE(r.body().find(c.body), std::string::npos) << c.query << ": " << r.body();
    }
    waiting.expires_after(std::chrono::seconds(5));
    beast::flat_buffer buf;
    bhttp::response<bhttp::string_body> held_reply;
    beast::error_code ec;
    bhttp::read(waiting, buf, held_reply, ec);
    ASSERT_FALSE(ec) << ec.message();
    EXPECT_EQ(held_reply.body(), "\"released\"") << "the held reply reached its own connection";
    one_loop.stop();
}

TEST_F(TransportTest, LargeRepliesAreCompressedByAcceptEncoding) {
    auto plain = request(bhttp::verb::get, "/big");
    ASSERT_EQ(plain.result_int(), 200);
    EXPECT_EQ(plain[bhttp::field::content_encoding], "");
    EXPECT_NE(plain[bhttp::field::vary].find("Accept-Encoding"), std::string::npos);
    ASSERT_EQ(body_of(plain).size(), 300u);
    const std::pair<const char*, const char*> cases[] = {
        {"gzip, deflate, br", "br"}, {"gzip, deflate", "gzip"}, {"br;q=0, gzip", "gzip"}, {"deflate", ""}};
    for (auto [accept, want] : cases) {
        auto r = request(bhttp::verb::get, "/big", "", {{"Accept-Encoding", accept}, {"Origin", "http://allowed.test"}});
        EXPECT_EQ(r.result_int(), 200) << accept;
        EXPECT_EQ(r[bhttp::field::content_encoding], want) << accept;
        EXPECT_EQ(r[bhttp::field::access_control_allow_origin], "http://allowed.test");
        std::string vary;
        for (const auto& f : r)
            if (f.name() == bhttp::field::vary) vary += std::string(f.value()) + ",";
        EXPECT_NE(vary.find("Accept-Encoding"), std::string::npos) << accept;
        EXPECT_NE(vary.find("Origin"), std::string::npos) << accept;
        EXPECT_EQ(r[bhttp::field::content_length], std::to_string(r.body().size()));
        EXPECT_EQ(testing_decode::decoded(r.body(), r[bhttp::field::content_encoding]), plain.body()) << accept;
    }
    auto small = request(bhttp::verb::get, "/echo", "", {{"Accept-Encoding", "br"}});
    EXPECT_EQ(small[bhttp::field::content_encoding], "");
    EXPECT_EQ(body_of(small)["path"], "");
}

TEST_F(TransportTest, PreflightAndCorsHeadersFollowTheAllowedOrigins) {
    auto pre = request(bhttp::verb::options, "/echo", "",
                       {{"Origin", "http://allowed.test"}, {"Access-Control-Request-Method", "POST"}});
    EXPECT_EQ(pre.result_int(), 204);
    EXPECT_EQ(pre[bhttp::field::access_control_allow_origin], "http://allowed.test");
    auto r = request(bhttp::verb::get, "/echo", "", {{"Origin", "http://allowed.test"}});
    EXPECT_EQ(r[bhttp::field::access_control_allow_origin], "http://allowed.test");
    EXPECT_EQ(r[bhttp::field::access_control_expose_headers], "Content-Range, X-Supabase-Api-Version");
    auto other = request(bhttp::verb::get, "/echo", "", {{"Origin", "http://other.test"}});
    EXPECT_EQ(other[bhttp::field::access_control_allow_origin], "");
}

TEST_F(TransportTest, WebSocketsReachTheirHandlerAndRefusalsAreJson) {
    {
        asio::io_context ioc;
        beast::websocket::stream<tcp::socket> ws(ioc);
        ws.next_layer().connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
        ws.handshake("x", "/ws?apikey=ok&vsn=2.0.0");
        ws.write(asio::buffer(std::string("[\"1\",\"1\",\"phoenix\",\"heartbeat\",{}]")));
        beast::flat_buffer buf;
        ws.read(buf);
        EXPECT_EQ(beast::buffers_to_string(buf.data()), "echo:[\"1\",\"1\",\"phoenix\",\"heartbeat\",{}]");
        ws.write(asio::buffer(std::string("bye")));
        beast::flat_buffer rest;
        beast::error_code ec;
        ws.read(rest, ec);
        EXPECT_EQ(ec, beast::websocket::error::closed);
        EXPECT_EQ(closed.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
    }
    auto refused = request(bhttp::verb::get, "/ws?apikey=bad", "",
                           {{"Upgrade", "websocket"},
                            {"Connection", "Upgrade"},
                            {"Sec-WebSocket-Key", "dGhlIHNhbXBsZSBub25jZQ=="},
                            {"Sec-WebSocket-Version", "13"}});
    EXPECT_EQ(refused.result_int(), 401);
    EXPECT_EQ(body_of(refused)["code"], "bad_jwt");
    EXPECT_EQ(request(bhttp::verb::get, "/nowhere").result_int(), 404);
}

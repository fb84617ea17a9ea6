/*
 * Tests the model provider path of /generate against a fake provider served on loopback: a
 * well-formed answer, fenced or not, is used and its values are put right, while a malformed,
 * failing, slow or unreachable provider makes the server fall back to the built-in suggestions.
 * FakeProvider serves one request per connection on its own thread, answers according to the mode
 * set before each call, and records the last raw request so the test can check the key, the model
 * name and the prompt that were sent.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "api/api.h"

using namespace vantry;

namespace {

// A model provider on loopback that answers each request the way the test asks.
class FakeProvider {
public:
    // Each mode is one kind of answer; good and fenced should be used, the rest should cause the
    // fallback.
    enum class Mode { good, fenced, prose, not_json, no_choices, too_few, server_error, slow };
    // How long a slow answer takes: far beyond any time-out the tests set, so a wait that the time-out
    // does not cut short shows however loaded the machine is. The provider's end releases it early.
    static constexpr auto slow_delay = std::chrono::seconds(60);

    FakeProvider() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        // The port stays zero, so the system picks a free one, which getsockname then reports.
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(fd_, 8);
        socklen_t len = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        // Started last, once the socket listens and port_ is known.
        thread_ = std::thread([this] { serve(); });
    }
    ~FakeProvider() {
        {
            // Set under the mutex so a slow answer waiting on released_ cannot miss the wake-up;
            // the join then returns within a poll period.
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        released_.notify_all();
        thread_.join();
        ::close(fd_);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/v1/chat/completions"; }
    void set_mode(Mode m) { mode_ = m; }
    std::string last_request() {
        std::lock_guard lock(mutex_);
        return last_;
    }

    static std::string six_items() {
        auto list = nlohmann::json::array();
        list.push_back({{"name", "Book a massage"}, {"category", "Self-Care"}, {"urgency", "Low"}, {"frequency", "One-time"}});
        // Urgency "Urgent" and frequency "Monthly" are the values the test expects the server to
        // turn into "Medium" and "One-time".
        list.push_back({{"name", "Morning run"}, {"category", "Health"}, {"urgency", "Urgent"}, {"frequency", "Monthly"}});
        for (int i = 1; i <= 4; ++i)
            list.push_back({{"name", "Model task " + std::to_string(i)},
                            {"category", "Home"},
                            {"urgency", "High"},
                            {"frequency", "Weekly"}});
        return nlohmann::json{{"suggestions", list}}.dump();
    }

private:
    static std::string chat(const std::string& content) {
        // Wraps the content as the message of the first choice in a chat-completion body.
        return nlohmann::json{{"choices", {{{"message", {{"role", "assistant"}, {"content", content}}}}}}}.dump();
    }

    std::pair<int, std::string> answer() {
        switch (mode_.load()) {
            case Mode::good: return {200, chat(six_items())};
            case Mode::fenced: return {200, chat("```json\n" + six_items() + "\n```")};
            case Mode::prose: return {200, chat("Sure! Here are some ideas: walk, read, sleep.")};
            case Mode::not_json: return {200, "<html>gateway</html>"};
            case Mode::no_choices: return {200, R"({"id":"x","object":"chat.completion"})"};
            case Mode::too_few: return {200, chat(R"({"suggestions":[{"name":"Only one"}]})")};
            case Mode::server_error: return {500, R"({"error":{"message":"overloaded"}})"};
            case Mode::slow: {
                std::unique_lock lock(mutex_);
                // Waits the full delay unless the destructor releases it, so the test's own
                // time-out must end the server's wait first.
                released_.wait_for(lock, slow_delay, [this] { return stop_.load(); });
                return {200, chat(six_items())};
            }
        }
        return {500, ""};
    }

    void serve() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            // Waking every 50 ms lets the loop notice stop_ without a connection arriving.
            if (::poll(&p, 1, 50) <= 0) continue;
            int client = ::accept(fd_, nullptr, nullptr);
            if (client < 0) continue;
            std::string request;
            char buf[4096];
            std::size_t need = std::string::npos;
            while (true) {
                auto n = ::recv(client, buf, sizeof buf, 0);
                if (n <= 0) break;
                request.append(buf, static_cast<std::size_t>(n));
                auto end = request.find("\r\n\r\n");
                // Once the header ends, the body length fixes how many bytes to read: a header
                // ending at offset 100 with Content-Length 50 needs 154 bytes in all. Without that
                // header the request ends at the blank line.
                if (end != std::string::npos && need == std::string::npos) {
                    auto cl = request.find("Content-Length: ");
                    std::size_t length = cl == std::string::npos ? 0 : std::stoul(request.substr(cl + 16));
                    need = end + 4 + length;
                }
                if (need != std::string::npos && request.size() >= need) break;
            }
            {
                std::lock_guard lock(mutex_);
                // Recorded before answering, so even a slow answer leaves its request readable.
                last_ = request;
            }
            auto [status, body] = answer();
            std::string reply = "HTTP/1.1 " + std::to_string(status) +
                                " X\r\nContent-Type: application/json\r\n"
                                "Content-Length: " +
                                std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
            ::send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
            ::close(client);
        }
    }

    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<Mode> mode_{Mode::good};
    std::mutex mutex_;
    std::condition_variable released_;
    std::string last_;
    std::thread thread_;
};

core::Principal user() {
    return core::Principal::user("11111111-1111-4111-8111-111111111111", "1", {{"sub", "11111111-1111-4111-8111-111111111111"}});
}

http::Request generate(const std::string& prompt) {
    http::Request r;
    r.method = "POST";
    r.path = "/generate";
    r.headers["content-type"] = "application/json";
    r.body = nlohmann::json{{"kind", "tasks"}, {"prompt", prompt}}.dump();
    return r;
}

std::string first_name(const http::Response& reply) {
    auto j = nlohmann::json::parse(reply.body);
    return j["suggestions"][0]["name"].get<std::string>();
}

} // namespace

TEST(ModelProvider, UsedWhenItAnswersWellAndReplacedByTheBuiltInOtherwise) {
    FakeProvider provider;
    api::Settings settings;
    // A burst of 100 keeps the eight calls below from being refused by the rate limit.
    settings.rate_burst = 100;
    settings.model = api::ModelSettings{provider.url(), "sk-test-secret-key", "planner-1", std::chrono::milliseconds(400)};
    auto server = api::make_server(settings);
    const std::string prompt = "I want to exercise more and relax";
    const auto builtin = api::builtin_suggestions({api::Kind::tasks, prompt, ""});

    struct Case {
        FakeProvider::Mode mode;
        bool from_model;
    };
    std::vector<Case> cases{
        {FakeProvider::Mode::good, true},          {FakeProvider::Mode::fenced, true},      {FakeProvider::Mode::prose, false},
        {FakeProvider::Mode::not_json, false},     {FakeProvider::Mode::no_choices, false}, {FakeProvider::Mode::too_few, false},
        {FakeProvider::Mode::server_error, false}, {FakeProvider::Mode::slow, false},
    };
    for (auto& c : cases) {
        provider.set_mode(c.mode);
        auto started = std::chrono::steady_clock::now();
        auto reply = server->handle(generate(prompt), user());
        auto took = std::chrono::steady_clock::now() - started;
        // Every mode must still answer 200; the provider's failures never show as errors.
        ASSERT_EQ(reply.status, 200) << static_cast<int>(c.mode) << reply.body;
        auto j = nlohmann::json::parse(reply.body);
        if (c.from_model) {
            EXPECT_EQ(first_name(reply), "Book a massage");
            ASSERT_EQ(j["suggestions"].size(), 6u);
            // Values outside the contract are put right before they leave.
            EXPECT_EQ(j["suggestions"][1]["urgency"], "Medium");
            EXPECT_EQ(j["suggestions"][1]["frequency"], "One-time");
        } else {
            // The fallback is recognised by matching the built-in list's first name and length.
            EXPECT_EQ(first_name(reply), builtin[0].name) << static_cast<int>(c.mode);
            EXPECT_EQ(j["suggestions"].size(), builtin.size());
        }
        // The time-out is 400 ms; half the slow answer's delay is a bound no working time-out nears.
        EXPECT_LT(took, FakeProvider::slow_delay / 2) << "the time-out bounds the wait";
        // The provider key must never appear in what the client receives.
        EXPECT_EQ(reply.body.find("sk-test-secret-key"), std::string::npos);
    }
    // The provider got the key as a bearer header and the model by name.
    auto sent = provider.last_request();
    // The last request is the slow mode's, the final case, which shows the request is built in
    // full even when the answer never comes in time.
    EXPECT_NE(sent.find("Authorization: Bearer sk-test-secret-key"), std::string::npos);
    EXPECT_NE(sent.find("\"model\":\"planner-1\""), std::string::npos);
    EXPECT_NE(sent.find("exercise more"), std::string::npos);
}

TEST(ModelProvider, UnreachableProviderFallsBack) {
    api::Settings settings;
    // The test expects nothing to listen on loopback port 1, so the connection fails and the
    // built-in list must answer.
    settings.model = api::ModelSettings{"http://127.0.0.1:1/v1/chat/completions", "k", "m", std::chrono::milliseconds(300)};
    auto server = api::make_server(settings);
    auto reply = server->handle(generate("Planning my wedding"), user());
    ASSERT_EQ(reply.status, 200);
    EXPECT_EQ(first_name(reply), api::builtin_suggestions({api::Kind::tasks, "Planning my wedding", ""})[0].name);
}

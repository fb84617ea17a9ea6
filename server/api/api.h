#pragma once
// The application server mounted at "/api": JSON-only POST routes for signed-in users. Every reply,
// refusals and unknown paths included, is a JSON object; failures carry an "error" text.
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "core/token_verifier.h"
#include "api/model_client.h"
#include "db/pool.h"
#include "http/message.h"

namespace vantry::api {

struct Settings {
    std::size_t max_body_bytes = 16 * 1024;
    std::size_t max_prompt_chars = 4000;
    std::size_t max_event_name_chars = 200;
    double rate_per_second = 0.5;       // token refill per user
    double rate_burst = 10;             // tokens a user starts with
    std::optional<ModelSettings> model; // absent: the built-in suggester only
    db::Pool* pool = nullptr;           // the database, for routes that check the caller against rows
};

// What a route sees: a signed-in caller and a body already parsed into a JSON object.
struct Call {
    const http::Request& request;
    const core::Principal& caller;
    const nlohmann::json& body;
};

using Route = std::function<http::Response(const Call&)>;

class Server {
public:
    explicit Server(Settings settings);

    // path is relative to the mount, e.g. "/generate". A later route replaces an earlier one.
    void add_route(std::string path, Route route);

    // caller: what the authenticator found; anything but a signed-in user is refused.
    http::Response handle(const http::Request& request, const core::Principal& caller);

    // The same, with the caller of the Authorization header's bearer token as verify finds it.
    using TokenVerifier = std::function<core::Principal(std::string_view token)>;
    http::Response handle(const http::Request& request, const TokenVerifier& verify);

    const Settings& settings() const { return settings_; }

private:
    bool take_token(const std::string& user_id);

    Settings settings_;
    std::map<std::string, Route> routes_;
    struct Bucket {
        double tokens;
        std::chrono::steady_clock::time_point at;
    };
    std::mutex rate_mutex_;
    std::unordered_map<std::string, Bucket> buckets_;
};

// A JSON reply {"error": message} with the given status.
http::Response error_reply(int status, const std::string& message);
http::Response json_reply(int status, const nlohmann::json& body);

// The "/generate" route: built-in suggestions, or the configured model with the built-in as fallback.
Route generate_route(const Settings& settings);

// A server with every route this build offers.
std::unique_ptr<Server> make_server(Settings settings);

} // namespace vantry::api

/*
 * Implements the "/api" server's request path: Server::handle runs a fixed sequence of checks
 * (known route, POST, signed-in caller, JSON content type, body size, per-user rate), then parses
 * the body and passes a Call to the route. Any exception a route throws is logged and turned into
 * a 500. The rate limiter keeps one token bucket per user in buckets_, guarded by rate_mutex_.
 * generate_route validates the body's fields, then asks the configured model and falls back to the
 * built-in suggester. make_server registers the routes, adding the database-backed ones only when
 * a pool is set.
 */
#include "api/api.h"
#include "api/route_support.h"
#include "core/log.h"

#include <algorithm>
#include "http/client_json.h"
#include "api/route_friends.h"
#include "api/notice_route.h"

namespace vantry::api {
namespace {

// Lowercases ASCII letters only and leaves every other byte as it is, so UTF-8 text passes through
// unchanged.
std::string lower(std::string text) {
    for (auto& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Compares only the media type: the text before the first ';', lowercased, with spaces removed.
// For example "Application/JSON; charset=utf-8" matches, while an absent header is false.
bool is_json_type(const std::optional<std::string>& content_type) {
    if (!content_type) return false;
    auto type = lower(content_type->substr(0, content_type->find(';')));
    type.erase(std::remove(type.begin(), type.end(), ' '), type.end());
    return type == "application/json";
}

// Characters, not bytes, as the limits' messages say. The JSON parser has already checked that
// the text is UTF-8, so counting the bytes that start a character is enough.
std::size_t characters(const std::string& text) {
    // Counts every byte that is not a continuation byte (10xxxxxx). For example "é" is the two
    // bytes C3 A9, and only C3 is counted, giving 1.
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

} // namespace

http::Response json_reply(int status, const nlohmann::json& body) {
    http::Response response;
    response.status = status;
    response.headers.emplace_back("Content-Type", "application/json");
    // The replace handler substitutes invalid UTF-8 in strings instead of letting dump throw while
    // a reply is being built.
    response.body = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return response;
}

http::Response error_reply(int status, const std::string& message) { return json_reply(status, {{"error", message}}); }

Server::Server(Settings settings) : settings_(std::move(settings)) {}

void Server::add_route(std::string path, Route route) { routes_[std::move(path)] = std::move(route); }

// Token bucket: a new user starts with rate_burst tokens, refills at rate_per_second up to
// rate_burst, and each request costs one token. With the defaults that is 10 requests at once,
// then one every 2 s.
bool Server::take_token(const std::string& user_id) {
    auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(rate_mutex_);
    // Pruning runs only above 100000 users. A bucket that would already be full again is the same
    // as a fresh one, so dropping it changes no answer.
    if (buckets_.size() > 100000) {
        // Forget users whose bucket has filled up again; they lose nothing.
        for (auto it = buckets_.begin(); it != buckets_.end();) {
            double seconds = std::chrono::duration<double>(now - it->second.at).count();
            if (it->second.tokens + seconds * settings_.rate_per_second >= settings_.rate_burst)
                it = buckets_.erase(it);
            else
                ++it;
        }
    }
    // A fresh bucket starts at rate_burst and skips the refill step below.
    auto [it, fresh] = buckets_.try_emplace(user_id, Bucket{settings_.rate_burst, now});
    auto& bucket = it->second;
    if (!fresh) {
        double seconds = std::chrono::duration<double>(now - bucket.at).count();
        // Example: 0.2 tokens with 3 s elapsed at 0.5/s gives 1.7 tokens; the request takes one,
        // leaving 0.7.
        bucket.tokens = std::min(settings_.rate_burst, bucket.tokens + seconds * settings_.rate_per_second);
        bucket.at = now;
    }
    if (bucket.tokens < 1.0) return false;
    bucket.tokens -= 1.0;
    return true;
}

// Checks run from cheapest to dearest. A token is spent before the body is parsed, so malformed
// bodies still count against the rate.
http::Response Server::handle(const http::Request& request, const core::Principal& caller) {
    auto route = routes_.find(request.path);
    if (route == routes_.end()) return error_reply(404, "Not found");
    if (request.method != "POST") {
        auto reply = error_reply(405, "Method not allowed: use POST");
        reply.headers.emplace_back("Allow", "POST");
        return reply;
    }
    if (!caller.signed_in()) return error_reply(401, "Sign in to use this feature");
    if (!is_json_type(request.header("content-type"))) return error_reply(415, "Send the request body as application/json");
    if (request.body.size() > settings_.max_body_bytes) return error_reply(413, "The request is too large");
    if (!take_token(caller.user_id)) {
        auto reply = error_reply(429, "Too many requests — wait a moment and try again");
        reply.headers.emplace_back("Retry-After", "10");
        return reply;
    }
    auto parsed = http::parse_client_json(request.body);
    // Depth and size refusals pass on the parser's own message; every other parse failure, and any
    // non-object, gets the generic message below.
    if (parsed.refusal == http::ClientJson::Refusal::too_deep || parsed.refusal == http::ClientJson::Refusal::too_large)
        return error_reply(400, parsed.message());
    if (!parsed || !parsed.value.is_object()) return error_reply(400, "The request body must be a JSON object");
    auto& body = parsed.value;
    // A route's exception is logged with the path, and the client sees only a generic 500.
    try {
        return route->second(Call{request, caller, body});
    } catch (const std::exception& e) {
        core::log("api", request.path, " failed: ", e.what());
        return error_reply(500, "Something went wrong — try again");
    }
}

http::Response Server::handle(const http::Request& request, const TokenVerifier& verify) {
    auto token = core::bearer_token(request);
    // A missing or empty token, or no verify function, becomes a default Principal, which the
    // other overload then judges.
    if (!token || token->empty() || !verify) return handle(request, core::Principal{});
    return handle(request, verify(*token));
}

Route generate_route(const Settings& settings) {
    // Settings are captured by value, so the route keeps its own copy of the limits and model
    // settings.
    return [settings](const Call& call) -> http::Response {
        const auto& body = call.body;
        // A missing or null field reads as an empty string; a field of any other non-string type
        // gives nullopt, which the caller turns into a 400.
        auto text = [&](const char* key) -> std::optional<std::string> {
            auto it = body.find(key);
            if (it == body.end() || it->is_null()) return std::string();
            if (!it->is_string()) return std::nullopt;
            return it->get<std::string>();
        };
        GenerateRequest request;
        auto kind = text("kind");
        // A missing or empty kind defaults to tasks.
        if (!kind || kind->empty() || *kind == "tasks")
            request.kind = Kind::tasks;
        else if (*kind == "checklist")
            request.kind = Kind::checklist;
        else
            return error_reply(400, "Unknown kind: use \"tasks\" or \"checklist\"");

        auto prompt = text("prompt");
        if (!prompt) return error_reply(400, "The description must be text");
        auto event_name = text("eventName");
        if (!event_name) return error_reply(400, "The event name must be text");
        if (characters(*prompt) > settings.max_prompt_chars)
            return error_reply(400, "That description is too long — shorten it to " + std::to_string(settings.max_prompt_chars) +
                                        " characters or fewer");
        if (characters(*event_name) > settings.max_event_name_chars)
            return error_reply(400, "The event name is too long — shorten it to " +
                                        std::to_string(settings.max_event_name_chars) + " characters or fewer");
        // An empty prompt also lands here, because find_first_not_of returns npos on empty text.
        if (prompt->find_first_not_of(" \t\r\n") == std::string::npos)
            return error_reply(400, "Describe what you'd like to plan first");
        if (!is_usable_description(*prompt))
            return error_reply(400, "Describe your plans in a few words — for example your work, health goals, "
                                    "home or an event you're preparing");
        request.prompt = std::move(*prompt);
        request.event_name = std::move(*event_name);

        std::vector<Suggestion> suggestions;
        // The model is asked only when it is configured with a non-empty url. A failure is logged
        // with its reason, and an empty answer also falls through to the built-in suggestions.
        if (settings.model && !settings.model->url.empty()) {
            std::string why;
            if (auto answer = ask_model(*settings.model, request, &why)) {
                suggestions = std::move(*answer);
            } else {
                core::log("api", "model provider not used (", why, "); built-in suggestions sent");
            }
        }
        if (suggestions.empty()) suggestions = builtin_suggestions(request);
        return json_reply(200, {{"suggestions", to_json(suggestions)}});
    };
}

std::unique_ptr<Server> make_server(Settings settings) {
    auto server = std::make_unique<Server>(settings);
    server->add_route("/generate", generate_route(server->settings()));
    // Routes that check rows need the pool, so they are added only when one is set.
    if (settings.pool) server->add_route("/notify-friend-request", notify_friend_request_route(*settings.pool));
    server->add_route("/notify-support-ticket", notify_support_ticket_route());
    if (settings.pool) {
        server->add_route("/notify-new-message",
                          notice_route(*settings.pool, {{{"messageId", {}}},
                                                        "select app_private.is_message_sender($1::uuid, auth.uid())",
                                                        "No such message of yours"}));
    }
    return server;
}

} // namespace vantry::api

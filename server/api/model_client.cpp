/*
 * Asks an outside chat-completion endpoint for suggestions through libcurl. It builds the request
 * from the kind and prompt and posts it with a capped reply size and timeouts. From the answer it
 * takes choices[0].message.content, trims any text around the JSON, parses it and validates the
 * list. Every failure returns nullopt and writes a reason to why.
 */
#include "api/model_client.h"

#include <curl/curl.h>

#include <mutex>

namespace vantry::api {
namespace {

// Replies are capped at 1 MiB (1 << 20 bytes).
constexpr std::size_t max_reply_bytes = 1 << 20;

// Returning a count different from the bytes given makes curl abort with a write error. An
// oversized reply therefore fails through rc != CURLE_OK.
size_t collect(char* data, size_t size, size_t count, void* user) {
    auto* out = static_cast<std::string*>(user);
    std::size_t n = size * count;
    if (out->size() + n > max_reply_bytes) return 0; // aborts the transfer
    out->append(data, n);
    return n;
}

std::string system_prompt(Kind kind) {
    std::string text = "You plan tasks for a day planner. Answer with JSON only, in the form "
                       "{\"suggestions\":[{\"name\":...,\"category\":...,\"urgency\":...,\"frequency\":...}]} "
                       "with 5 to 10 items and a distinct short name for each. "
                       "category is one of Self-Care, Business, Home, Personal, Health; urgency is one of Low, Medium, High; "
                       "frequency is one of One-time, Daily, Weekly.";
    if (kind == Kind::checklist)
        text += " The items are a checklist for preparing the event named by the user: use frequency One-time.";
    return text;
}

// Models like to wrap JSON in a Markdown fence.
std::string strip_fence(std::string text) {
    // Keeps the text from the first '{' or '[' to the last '}' or ']', so "```json\n{...}\n```"
    // becomes "{...}". npos is the largest size_t, so when only one kind of bracket appears, the
    // comparison still picks the one found.
    auto first = text.find('{');
    auto first_list = text.find('[');
    if (first_list < first) first = first_list;
    auto last = text.find_last_of("}]");
    if (first == std::string::npos || last == std::string::npos || last < first) return text;
    return text.substr(first, last - first + 1);
}

} // namespace

std::optional<std::vector<Suggestion>> ask_model(const ModelSettings& settings, const GenerateRequest& request,
                                                 std::string* why) {
    auto fail = [&](std::string reason) -> std::optional<std::vector<Suggestion>> {
        if (why) *why = std::move(reason);
        return std::nullopt;
    };
    // call_once makes the global libcurl setup happen once per process, even with concurrent first
    // requests.
    static std::once_flag init;
    std::call_once(init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    std::string user = request.prompt;
    // Checklists put the event name before the prompt, so the model knows which event it is
    // preparing.
    if (request.kind == Kind::checklist) user = "Event: " + request.event_name + "\n" + request.prompt;
    nlohmann::json body = {
        {"model", settings.model},
        {"messages", {{{"role", "system"}, {"content", system_prompt(request.kind)}}, {{"role", "user"}, {"content", user}}}},
        {"response_format", {{"type", "json_object"}}},
        {"temperature", 0.3},
    };
    const std::string payload = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);

    CURL* curl = curl_easy_init();
    if (!curl) return fail("could not start a request");
    std::string reply;
    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, "Content-Type: application/json");
    headers = curl_slist_append(headers, "Accept: application/json");
    std::string auth;
    if (!settings.key.empty()) {
        auth = "Authorization: Bearer " + settings.key;
        headers = curl_slist_append(headers, auth.c_str());
    }
    curl_easy_setopt(curl, CURLOPT_URL, settings.url.c_str());
    // Only http and https are allowed and redirects are not followed, so the request and its key
    // go only to the configured url.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    // NOSIGNAL keeps curl from using signals for its timeouts, which matters when several threads
    // call this at once.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, payload.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(payload.size()));
    // The same limit is applied to the connection phase and to the whole transfer.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(settings.timeout.count()));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings.timeout.count()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
    CURLcode rc = curl_easy_perform(curl);
    long status = 0;
    // The status is read before cleanup; it stays 0 when no response arrived.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    curl_slist_free_all(headers);
    // Wipe the copy of the key we made for the header.
    std::fill(auth.begin(), auth.end(), '\0');

    // A timeout is reported separately; other curl errors come next, then any non-2xx status.
    if (rc == CURLE_OPERATION_TIMEDOUT) return fail("the provider timed out");
    if (rc != CURLE_OK) return fail(std::string("the request failed: ") + curl_easy_strerror(rc));
    if (status < 200 || status >= 300) return fail("the provider answered status " + std::to_string(status));

    // Parsing without exceptions: malformed text yields a discarded value instead of throwing.
    auto parsed = nlohmann::json::parse(reply, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) return fail("the reply is not JSON");
    const nlohmann::json* content = nullptr;
    if (auto c = parsed.find("choices"); c != parsed.end() && c->is_array() && !c->empty() && (*c)[0].is_object()) {
        const auto& first = (*c)[0];
        if (auto m = first.find("message"); m != first.end() && m->is_object())
            if (auto t = m->find("content"); t != m->end() && t->is_string()) content = &*t;
    }
    if (!content) return fail("the reply has no message content");
    auto inner = nlohmann::json::parse(strip_fence(content->get<std::string>()), nullptr, false);
    if (inner.is_discarded()) return fail("the message content is not JSON");
    // The content may be an object holding "suggestions" or the array itself; anything else is
    // left for validate_suggestions to reject.
    const nlohmann::json* list = &inner;
    if (inner.is_object()) {
        auto s = inner.find("suggestions");
        if (s == inner.end()) return fail("the message has no suggestions");
        list = &*s;
    }
    auto valid = validate_suggestions(*list, request.kind);
    if (!valid) return fail("the suggestions are not usable");
    return valid;
}

} // namespace vantry::api

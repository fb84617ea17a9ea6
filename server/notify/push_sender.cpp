#include "notify/push_sender.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netdb.h>
#include <sys/socket.h>

#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

#include "core/base64url.h"
#include "notify/worker_tx.h"

namespace vantry::notify {
namespace {

bool private_v4(const unsigned char* a) {
    return a[0] == 0 || a[0] == 10 || a[0] == 127 || a[0] >= 224 ||      // this host, private, loopback, multicast and up
           (a[0] == 100 && (a[1] & 0xc0) == 64) ||                        // shared address space
           (a[0] == 169 && a[1] == 254) || (a[0] == 172 && (a[1] & 0xf0) == 16) ||
           (a[0] == 192 && a[1] == 168) || (a[0] == 192 && a[1] == 0 && a[2] == 0) ||
           (a[0] == 198 && (a[1] & 0xfe) == 18);
}

bool private_v6(const unsigned char* a) {
    static const unsigned char zero[16] = {};
    if (std::memcmp(a, zero, 15) == 0 && (a[15] == 0 || a[15] == 1)) return true; // unspecified, loopback
    if ((a[0] & 0xfe) == 0xfc) return true;                                      // unique local
    if (a[0] == 0xfe && (a[1] & 0xc0) == 0x80) return true;                      // link-local
    if (a[0] == 0xff) return true;                                               // multicast
    static const unsigned char mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    if (std::memcmp(a, mapped, 12) == 0) return private_v4(a + 12);
    static const unsigned char nat64[12] = {0, 0x64, 0xff, 0x9b, 0, 0, 0, 0, 0, 0, 0, 0};
    if (std::memcmp(a, nat64, 12) == 0) return private_v4(a + 12);
    return false;
}

struct Target {
    std::string host;    // as in the address, without brackets
    std::string port;
    bool literal = false;
};

std::optional<Target> parse_target(const std::string& endpoint) {
    auto origin = endpoint_origin(endpoint);
    if (!origin) return std::nullopt;
    auto authority = origin->substr(std::strlen("https://"));
    Target t;
    t.port = "443";
    if (authority.front() == '[') {
        auto close = authority.find(']');
        if (close == std::string::npos) return std::nullopt;
        t.host = authority.substr(1, close - 1);
        t.literal = true;
        if (close + 1 < authority.size()) {
            if (authority[close + 1] != ':') return std::nullopt;
            t.port = authority.substr(close + 2);
        }
    } else {
        auto colon = authority.rfind(':');
        t.host = authority.substr(0, colon);
        if (colon != std::string::npos) t.port = authority.substr(colon + 1);
        in_addr v4{};
        t.literal = inet_pton(AF_INET, t.host.c_str(), &v4) == 1;
    }
    if (t.host.empty() || t.port.empty() || t.port.size() > 5 || t.port.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return t;
}

std::size_t discard(char*, std::size_t size, std::size_t n, void*) { return size * n; }

// Cuts text to at most max bytes without splitting a UTF-8 sequence.
std::string cut_utf8(const std::string& text, std::size_t max) {
    if (text.size() <= max) return text;
    std::size_t end = max;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xc0) == 0x80) --end;
    return text.substr(0, end) + "…";
}

} // namespace

bool is_private_address(const std::string& address) {
    unsigned char a[16];
    if (inet_pton(AF_INET, address.c_str(), a) == 1) return private_v4(a);
    if (inet_pton(AF_INET6, address.c_str(), a) == 1) return private_v6(a);
    return true; // not a numeric address: never taken for a public one
}

std::string push_payload(const std::string& title, const std::string& body, const std::string& url) {
    // The record holds 4079 bytes of plaintext; JSON escapes can double the size of a text.
    auto make = [&](const std::string& b) {
        return nlohmann::json{{"title", title}, {"body", b}, {"url", url}}.dump(-1, ' ', false,
                                                                              nlohmann::json::error_handler_t::replace);
    };
    auto out = make(body);
    for (std::size_t keep = body.size(); out.size() > 3000 && keep > 0;) {
        keep = keep / 2;
        out = make(cut_utf8(body, keep));
    }
    return out;
}

PushReply post_push(const PushRequest& request, const PushSettings& settings) {
    PushReply reply;
    auto target = parse_target(request.endpoint);
    if (!target) {
        reply.error = "not an https endpoint";
        return reply;
    }
    // Resolve here, check every address, then have curl connect to the one checked, so a name that
    // changes its answer between the check and the connection cannot lead inside.
    std::string address;
    if (target->literal) {
        address = target->host;
    } else {
        addrinfo hints{};
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        if (getaddrinfo(target->host.c_str(), target->port.c_str(), &hints, &found) != 0 || !found) {
            reply.error = "the push service's name does not resolve";
            return reply;
        }
        std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> owned(found, freeaddrinfo);
        for (auto* ai = found; ai; ai = ai->ai_next) {
            char text[INET6_ADDRSTRLEN] = {};
            const void* raw = ai->ai_family == AF_INET ? static_cast<const void*>(&reinterpret_cast<sockaddr_in*>(ai->ai_addr)->sin_addr)
                                                       : static_cast<const void*>(&reinterpret_cast<sockaddr_in6*>(ai->ai_addr)->sin6_addr);
            if (!inet_ntop(ai->ai_family, raw, text, sizeof text)) continue;
            if (is_private_address(text) && !settings.allow_private) {
                reply.error = "the push service is at a private address";
                return reply;
            }
            if (address.empty()) address = ai->ai_family == AF_INET6 ? std::string("[") + text + "]" : text;
        }
        if (address.empty()) {
            reply.error = "the push service's name does not resolve";
            return reply;
        }
    }
    if (target->literal && is_private_address(address) && !settings.allow_private) {
        reply.error = "the push service is at a private address";
        return reply;
    }

    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) {
        reply.error = "no HTTP client";
        return reply;
    }
    curl_slist* headers = nullptr;
    auto add = [&headers](const std::string& h) { headers = curl_slist_append(headers, h.c_str()); };
    add("Authorization: " + request.authorization);
    add("Content-Encoding: aes128gcm");
    add("Content-Type: application/octet-stream");
    add("TTL: " + std::to_string(request.ttl_s));
    add("Urgency: normal");
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> owned_headers(headers, curl_slist_free_all);
    curl_slist* resolve = nullptr;
    if (!target->literal) resolve = curl_slist_append(nullptr, (target->host + ":" + target->port + ":" + address).c_str());
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> owned_resolve(resolve, curl_slist_free_all);

    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, request.endpoint.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(settings.timeout.count()));
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings.timeout.count()));
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(request.body.size()));
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, discard);
    if (resolve) curl_easy_setopt(c, CURLOPT_RESOLVE, resolve);
    if (!settings.ca_file.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, settings.ca_file.c_str());
    auto rc = curl_easy_perform(c);
    if (rc != CURLE_OK) {
        reply.error = curl_easy_strerror(rc);
        return reply;
    }
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &reply.status);
    return reply;
}

PushRun send_pushes(db::Pool& pool, const PushSettings& settings, const PushPoster& post, int limit,
                    std::chrono::system_clock::time_point now) {
    struct Delivery {
        std::string notification, subscription, endpoint, p256dh, auth, title, body, url;
    };
    std::vector<Delivery> claimed;
    PushRun run;
    auto ok = run_as_worker(pool, [&](PGconn* c) {
        auto r = db::exec(c, "select notification_id::text, subscription_id::text, endpoint, p256dh, auth, title, body, url "
                             "from app_private.claim_pushes($1::int)", {std::to_string(limit)});
        if (!r.ok()) {
            run.error = "claim failed: " + r.error();
            return false;
        }
        for (int i = 0; i < r.rows(); ++i)
            claimed.push_back({r.get(i, 0), r.get(i, 1), r.get(i, 2), r.get(i, 3), r.get(i, 4), r.get(i, 5), r.get(i, 6), r.get(i, 7)});
        return true;
    });
    if (!ok || !*ok) {
        if (run.error.empty()) run.error = "no database connection";
        return run;
    }
    run.claimed = static_cast<int>(claimed.size());
    // A token lasts twelve hours; one per origin would do, but signing is cheap next to the request.
    auto expires = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count() + 12 * 3600;
    for (const auto& d : claimed) {
        std::string outcome = "failed";
        std::optional<std::string> error;
        auto strip = [](std::string s) {
            while (!s.empty() && s.back() == '=') s.pop_back();
            return s;
        };
        auto ua_public = auth::base64url_decode(strip(d.p256dh));
        auto secret = auth::base64url_decode(strip(d.auth));
        auto body = ua_public && secret ? encrypt_aes128gcm(push_payload(d.title, d.body, d.url), *ua_public, *secret)
                                        : std::nullopt;
        auto authorization = vapid_authorization(d.endpoint, settings.subject, settings.vapid, expires);
        if (!body || !authorization) {
            // Keys no browser made: nothing can ever be sent to this subscription.
            outcome = "gone";
        } else {
            auto reply = post({d.endpoint, *authorization, *body, settings.ttl_s});
            if (reply.status >= 200 && reply.status < 300) {
                outcome = "sent";
                ++run.sent;
            } else if (reply.status == 404 || reply.status == 410) {
                outcome = "gone";
            } else {
                error = reply.status ? "push service answered " + std::to_string(reply.status) : reply.error;
            }
        }
        if (outcome == "gone") ++run.gone;
        auto done = run_as_worker(pool, [&](PGconn* c) {
            auto r = db::exec(c, "select app_private.finish_push($1::uuid, $2::uuid, $3, $4)",
                              {d.notification, d.subscription, outcome, error});
            if (!r.ok() && run.error.empty()) run.error = "recording the outcome failed: " + r.error();
            return r.ok();
        });
        if ((!done || !*done) && run.error.empty()) run.error = "recording the outcome failed";
    }
    return run;
}

} // namespace vantry::notify

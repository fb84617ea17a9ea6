#include "db/pool.h"
#include "notify/push_sender.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <optional>
#include <nlohmann/json.hpp>
#include <vector>

#include "core/base64url.h"

namespace vantry::notify {
namespace {

bool private_v4(const unsigned char* a) {
    return a[0] == 0 || a[0] == 10 || a[0] == 127 || a[0] >= 224 || // this host, private, loopback, multicast and up
           (a[0] == 100 && (a[1] & 0xc0) == 64) ||                  // shared address space
           (a[0] == 169 && a[1] == 254) || (a[0] == 172 && (a[1] & 0xf0) == 16) || (a[0] == 192 && a[1] == 168) ||
           (a[0] == 192 && a[1] == 0 && (a[2] == 0 || a[2] == 2)) || (a[0] == 198 && (a[1] & 0xfe) == 18) ||
           (a[0] == 198 && a[1] == 51 && a[2] == 100) ||
           (a[0] == 203 && a[1] == 0 && a[2] == 113); // documentation: 192.0.2/24, 198.51.100/24, 203.0.113/24
}

bool starts_with(const unsigned char* a, std::initializer_list<unsigned char> prefix) {
    return std::equal(prefix.begin(), prefix.end(), a);
}

bool private_v6(const unsigned char* a) {
    // ::/96 holds the unspecified and loopback addresses and the IPv4-compatible ones (::a.b.c.d).
    if (starts_with(a, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})) return true;
    if (starts_with(a, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff})) return private_v4(a + 12);    // IPv4-mapped
    if (starts_with(a, {0, 0x64, 0xff, 0x9b, 0, 0, 0, 0, 0, 0, 0, 0})) return private_v4(a + 12); // NAT64
    if (starts_with(a, {0, 0x64, 0xff, 0x9b, 0, 1})) {
        // Local NAT64: the operator picks the prefix length, so the IPv4 address may sit where a /48,
        // /56, /64 or /96 prefix puts it; each reading must be public.
        const unsigned char at48[4] = {a[6], a[7], a[9], a[10]}, at56[4] = {a[7], a[9], a[10], a[11]};
        return private_v4(at48) || private_v4(at56) || private_v4(a + 9) || private_v4(a + 12);
    }
    if (starts_with(a, {0x20, 0x02})) return private_v4(a + 2);                                           // 6to4
    if (starts_with(a, {0x01, 0, 0, 0, 0, 0, 0, 0})) return true;                                         // discard-only 100::/64
    if (starts_with(a, {0x20, 0x01, 0x0d, 0xb8}) || (a[0] == 0x3f && (a[1] & 0xf0) == 0xf0)) return true; // documentation
    if ((a[0] & 0xfe) == 0xfc) return true;                                                               // unique local
    if (a[0] == 0xfe && (a[1] & 0x80) == 0x80) return true; // link-local, site-local
    return a[0] == 0xff;                                    // multicast
}

bool private_sockaddr(const sockaddr* address) {
    if (address->sa_family == AF_INET)
        return private_v4(reinterpret_cast<const unsigned char*>(&reinterpret_cast<const sockaddr_in*>(address)->sin_addr));
    if (address->sa_family == AF_INET6) return private_v6(reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr.s6_addr);
    return true;
}

// Why the endpoint is not one to post to, or nullopt. The host must be a plain name or address, or a
// bracketed IPv6 address: anything the transfer library would decode or read otherwise (percent
// escapes, zone ids, other scripts) is refused.
std::optional<std::string> endpoint_problem(const std::string& endpoint) {
    auto origin = endpoint_origin(endpoint);
    if (!origin) return "not an https endpoint";
    auto authority = origin->substr(std::strlen("https://"));
    std::string host, port;
    bool plain = false;
    if (authority.front() == '[') {
        auto close = authority.find(']');
        if (close == std::string::npos || (close + 1 < authority.size() && authority[close + 1] != ':'))
            return "not an https endpoint";
        host = authority.substr(1, close - 1);
        if (close + 1 < authority.size())
            port = authority.substr(close + 2);
        else
            port = "443";
        in6_addr v6{};
        plain = inet_pton(AF_INET6, host.c_str(), &v6) == 1;
    } else {
        auto colon = authority.rfind(':');
        host = authority.substr(0, colon);
        port = colon == std::string::npos ? "443" : authority.substr(colon + 1);
        plain = !host.empty() &&
                host.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789.-") == std::string::npos;
    }
    if (!plain) return "the push service's host is not a plain name or address";
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos)
        return "not an https endpoint";
    return std::nullopt;
}

// Every socket the transfer opens goes through here with the address it is about to connect to,
// after the library's own parsing and resolving: the one place a private address can be refused.
struct SocketGuard {
    bool allow_private = false;
    bool refused = false;
};

curl_socket_t open_checked_socket(void* user, curlsocktype purpose, curl_sockaddr* address) {
    auto* guard = static_cast<SocketGuard*>(user);
    if (purpose != CURLSOCKTYPE_IPCXN || (!guard->allow_private && private_sockaddr(&address->addr))) {
        guard->refused = true;
        return CURL_SOCKET_BAD;
    }
    return socket(address->family, address->socktype, address->protocol);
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
    // The record holds 4079 bytes of plaintext; JSON escapes can make a text six times longer. The
    // longer of the two texts is halved until the message fits, so a long name cannot crowd out the rest.
    auto make = [&](std::size_t keep_title, std::size_t keep_body) {
        return nlohmann::json{{"title", cut_utf8(title, keep_title)}, {"body", cut_utf8(body, keep_body)}, {"url", url}}.dump(
            -1, ' ', false, nlohmann::json::error_handler_t::replace);
    };
    std::size_t keep_title = title.size(), keep_body = body.size();
    auto out = make(keep_title, keep_body);
    while (out.size() > 3000 && (keep_title > 0 || keep_body > 0)) {
        auto& longer = keep_title > keep_body ? keep_title : keep_body;
        longer /= 2;
        out = make(keep_title, keep_body);
    }
    return out;
}

PushReply post_push(const PushRequest& request, const PushSettings& settings) {
    PushReply reply;
    if (auto problem = endpoint_problem(request.endpoint)) {
        reply.error = *problem;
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
    SocketGuard guard{settings.allow_private};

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
    curl_easy_setopt(c, CURLOPT_OPENSOCKETFUNCTION, open_checked_socket);
    curl_easy_setopt(c, CURLOPT_OPENSOCKETDATA, &guard);
    if (!settings.ca_file.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, settings.ca_file.c_str());
    auto rc = curl_easy_perform(c);
    if (rc != CURLE_OK) {
        reply.error = guard.refused ? "the push service is at a private address" : curl_easy_strerror(rc);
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
    auto ok = db::run_as_worker(pool, [&](PGconn* c) {
        auto r = db::exec(c,
                          "select notification_id::text, subscription_id::text, endpoint, p256dh, auth, title, body, url "
                          "from app_private.claim_pushes($1::int)",
                          {std::to_string(limit)});
        if (!r.ok()) {
            run.error = "claim failed: " + r.error();
            return false;
        }
        for (int i = 0; i < r.rows(); ++i)
            claimed.push_back(
                {r.get(i, 0), r.get(i, 1), r.get(i, 2), r.get(i, 3), r.get(i, 4), r.get(i, 5), r.get(i, 6), r.get(i, 7)});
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
        auto ua_public = core::base64url_decode(strip(d.p256dh));
        auto secret = core::base64url_decode(strip(d.auth));
        auto body =
            ua_public && secret ? encrypt_aes128gcm(push_payload(d.title, d.body, d.url), *ua_public, *secret) : std::nullopt;
        auto authorization = vapid_authorization(d.endpoint, settings.subject, settings.vapid, expires);
        // Only the push service can say a subscription is gone; a failure here leaves it in place and
        // the delivery is dropped after its last try.
        if (!body) {
            error = "the message could not be encrypted for this subscription";
        } else if (!authorization) {
            error = "the endpoint cannot be signed for";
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
        auto done = db::run_as_worker(pool, [&](PGconn* c) {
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

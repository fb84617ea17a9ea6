#pragma once
// Sends the queued web pushes (app_private.push_deliveries): each new notification row once to each
// subscription of its user. Deliveries are claimed with skip locked, so several server processes
// never send one twice; the claim is committed before the request goes out.
#include <chrono>
#include <functional>
#include <string>

#include "db/pool.h"
#include "notify/web_push.h"

namespace vantry::notify {

struct PushSettings {
    EcKeyPair vapid;
    std::string subject;        // mailto: or https: address of whoever runs this server
    bool allow_private = false; // tests only: push services on loopback or private addresses
    std::string ca_file;        // tests only: the certificate a local push service presents
    std::chrono::milliseconds timeout{10000};
    long ttl_s = 86400;
};

struct PushRequest {
    std::string endpoint;
    std::string authorization;
    std::string body;
    long ttl_s;
};

// status: the push service's HTTP status, or 0 when none came (error then says why).
struct PushReply {
    long status = 0;
    std::string error;
};

using PushPoster = std::function<PushReply(const PushRequest&)>;

// POSTs over https only, never following redirects, to a host written as a plain name or address;
// every connection's address is checked as it is opened and refused when private (unless
// allow_private).
PushReply post_push(const PushRequest& request, const PushSettings& settings);

// Whether a numeric address is loopback, private, link-local, for documentation or otherwise not a
// public host. IPv6 forms that carry an IPv4 address (mapped, NAT64, 6to4) are judged by it; the
// IPv4-compatible ones (::a.b.c.d) are never public.
bool is_private_address(const std::string& address);

// The push message: {"title","body","url"}, the title and body shortened (at a character boundary)
// so the message fits one encrypted record.
std::string push_payload(const std::string& title, const std::string& body, const std::string& url);

struct PushRun {
    int claimed = 0;
    int sent = 0;
    int gone = 0;
    std::string error; // the first database failure
};

PushRun send_pushes(db::Pool& pool, const PushSettings& settings, const PushPoster& post, int limit = 20,
                    std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

} // namespace vantry::notify

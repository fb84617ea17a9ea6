#pragma once
// The one place a request or a socket becomes a Principal: the anonymous key, a signed-in user whose
// session is still open (with the assurance level the database gives that token), or a refusal
// saying why. REST, storage, change feeds, /api and the auth endpoints all ask here.
#include <libpq-fe.h>

#include <string>
#include <string_view>
#include <vector>

#include "core/token_verifier.h"
#include "db/pool.h"
#include "http/message.h"

namespace vantry::core {

struct Policy {
    // Without Authorization and apikey the caller is anonymous (public storage addresses are fetched
    // by <img src>); otherwise that is refused as no_token.
    bool no_token_is_anonymous = false;
    // Only "Authorization: Bearer" counts; the apikey header is ignored (the auth endpoints, /api).
    bool bearer_only = false;
    // The anonymous key is refused as not_a_user.
    bool users_only = false;
    // Checks a user's session (and reads its assurance level) now, on a connection of its own. Off
    // for callers that run a request transaction: its set-up makes the same check in the same round
    // trip (db/request_tx.h), and fills assurance_ok.
    bool confirm_session = true;
};

class Authenticator {
public:
    // trusted_proxies: peers whose X-Forwarded-For names the client (VANTRY_TRUSTED_PROXIES).
    Authenticator(const TokenVerifier& tokens, db::Pool& pool, std::vector<std::string> trusted_proxies = {})
        : tokens_(tokens), pool_(pool), trusted_proxies_(std::move(trusted_proxies)) {}

    // "Authorization: Bearer <token>", else the apikey header; an apikey that is present must itself
    // be valid. The principal carries the client's address.
    Principal from_request(const http::Request& request, const Policy& policy = {}) const;

    // A token given by itself (a socket's join or its apikey parameter); empty means no token.
    Principal from_token(std::string_view token, const Policy& policy = {}) const;

    // Confirms a user principal's session on conn and fills assurance_ok; a closed session (or a
    // failed query) turns it into a refusal. Anonymous and refused principals are left as they are.
    static void confirm(PGconn* conn, Principal& principal);

    const TokenVerifier& tokens() const { return tokens_; }

private:
    Principal finish(Principal principal, const Policy& policy) const;

    Principal identify(const http::Request& request, const Policy& policy) const;

    const TokenVerifier& tokens_;
    db::Pool& pool_;
    std::vector<std::string> trusted_proxies_;
};

} // namespace vantry::core

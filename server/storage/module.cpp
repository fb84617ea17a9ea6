#include "storage/module.h"

#include <memory>
#include <optional>

#include "core/crypto.h"
#include "http/errors.h"
#include "storage/storage.h"

namespace vantry::storage {

namespace {

// A key of its own for signed addresses, so a leaked signed address says nothing about the JWT key.
std::string derive_signing_secret(const std::string& jwt_secret) {
    auto mac = core::hmac_sha256(jwt_secret, "vantry storage signed addresses");
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned char c : mac) {
        out += hex[c >> 4];
        out += hex[c & 15];
    }
    return out;
}

} // namespace

void mount(Services& services) {
    const auto& s = services.settings;
    Settings settings;
    settings.data_dir = s.storage_dir;
    settings.signing_secret = s.storage_signing_secret.empty() ? derive_signing_secret(s.jwt_secret) : s.storage_signing_secret;
    auto service = std::make_shared<const Service>(std::move(settings));

    auto& pool = services.pool;
    const auto& authenticator = services.authenticator;
    services.router.mount(
        "/storage/v1",
        [service, &pool, &authenticator](const http::Request& r) {
            // Public objects and signed addresses are fetched without any header (an <img src>); such
            // a request runs as anon. A token that is present must be valid; the transaction's set-up
            // confirms a user's session.
            auto who = authenticator.from_request(r, {.no_token_is_anonymous = true, .confirm_session = false});
            if (who.refused()) return http::json_error(who.refusal.status, who.refusal.code, who.refusal.message);

            std::optional<Outcome> outcome;
            bool failed = false;
            auto reply = db::run_in_request_tx(
                pool, who,
                [&](db::RequestTx& tx) {
                    outcome = service->handle(tx.conn, r, &tx.statements);
                    return outcome->response;
                },
                [&](const db::TxFailure& f) {
                    failed = true;
                    return db::default_failure(f);
                });
            // Committed only when the handler ran, asked for a commit, and the commit went through.
            if (outcome && outcome->finish) outcome->finish(!failed && outcome->response.status < 400);
            return reply;
        },
        http::RouteOptions{s.storage_max_body_bytes});
}

} // namespace vantry::storage

#pragma once
// What a server module gets when it plugs in. A module lives in server/<name>/ with a library target
// vantry_<name> on vantry_core, is named in VANTRY_SERVER_MODULES (server/CMakeLists.txt), and
// defines
//     namespace vantry::<name> { void mount(Services& services); }
// which registers its routes (services.router.mount("/storage/v1", ...)) and sockets
// (services.router.mount_websocket("/realtime/v1/websocket", ...)). Handlers that touch data wrap
// their work in db::run_in_request_tx(services.pool, principal, body); the principal comes from
// services.authenticator, the one place a request or socket is resolved to its caller.
#include <functional>

#include "core/authenticator.h"
#include "config/settings.h"
#include "db/pool.h"
#include "db/request_tx.h"
#include "http/router.h"
#include "mail/mailer.h"

namespace vantry {

struct Services {
    const config::Settings& settings;
    db::Pool& pool;                      // connections as role authenticator
    const core::TokenVerifier& verifier; // token checks only; callers come from the authenticator
    const core::Authenticator& authenticator;
    mail::Mailer& mailer;
    http::Router& router;
    // Registers work to run at shutdown, after the transport has stopped; hooks run newest first.
    std::function<void(std::function<void()>)> on_stop;
};

} // namespace vantry

#pragma once
// The /auth/v1 endpoints: e-mail sign-in by link or code, sessions with rotating refresh tokens,
// the user, sign-out, and TOTP factors with assurance levels.
#include <optional>
#include <string>

#include "core/authenticator.h"
#include "config/settings.h"
#include "db/pool.h"
#include "http/message.h"
#include "mail/mailer.h"

namespace vantry::auth {

class AuthService {
public:
    AuthService(const config::Settings& settings, db::Pool& pool, const core::Authenticator& authenticator, mail::Mailer& mailer);

    // path is relative to /auth/v1.
    http::Response handle(const http::Request& request);

    // TOTP secrets are stored sealed (AES-256-GCM under a key derived from the server's secret).
    // nullopt when a cipher call fails.
    std::optional<std::string> seal(const std::string& plain) const;
    std::optional<std::string> unseal(const std::string& sealed) const;

private:
    // Each endpoint is in auth/endpoint_<name>.cpp with its SQL.
    http::Response route(const http::Request& r);
    http::Response otp(const http::Request& r);
    http::Response verify_link(const http::Request& r);
    http::Response verify_code(const http::Request& r);
    http::Response token(const http::Request& r);
    http::Response user(const http::Request& r);
    http::Response logout(const http::Request& r);
    http::Response enroll(const http::Request& r);
    http::Response challenge(const http::Request& r, const std::string& factor_id);
    http::Response verify_factor(const http::Request& r, const std::string& factor_id);
    http::Response unenroll(const http::Request& r, const std::string& factor_id);

    const config::Settings& settings_;
    db::Pool& pool_;
    const core::Authenticator& authenticator_;
    mail::Mailer& mailer_;
    std::string seal_key_;
};

bool plausible_email(const std::string& email);

} // namespace vantry::auth

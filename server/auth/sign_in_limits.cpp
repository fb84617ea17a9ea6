/*
 * Applies the sign-in rate limits through db::take_rate: a per-client bucket keyed by the client
 * address and chosen by sign-in step, and one server-wide bucket of mails per hour keyed "all". A
 * refusal is a 429 with a Retry-After header.
 */
#include "auth/sign_in_limits.h"

#include <string>

#include "auth/service_common.h"
#include "db/rate_limit.h"
#include "http/client_address.h"

namespace vantry::auth {
namespace {

// Shared by refuse_mail and give_back_mail, so taking and returning a mail touch the same bucket.
db::RateLimit mail_limit(const config::Settings& s) { return {"sign-in mails", 3600, s.sign_in_mails_per_hour}; }

http::Response too_many(const std::string& code, const std::string& message, int retry_after_s) {
    auto res = error(429, code, message);
    res.headers.emplace_back("Retry-After", std::to_string(retry_after_s));
    return res;
}

} // namespace

std::optional<http::Response> refuse_client(PGconn* c, const config::Settings& s, const http::Request& r, SignInStep step) {
    bool mail = step == SignInStep::mail_request;
    // A mail request draws on the otp bucket and its limit, a code check on the verify bucket;
    // both use the same window.
    db::RateLimit limit{mail ? "otp per client" : "verify per client", static_cast<int>(s.client_limit_window_s),
                        mail ? s.otp_per_client : s.verify_per_client};
    auto v = db::take_rate(c, limit, http::client_address(r, s.trusted_proxies));
    // reached false means the limit could not be read from the database, answered as 503 rather
    // than let through.
    if (!v.reached) return db_down();
    if (v.allowed) return std::nullopt;
    return too_many("over_request_rate_limit",
                    "Request rate limit reached: too many sign-in requests from this address. Try again in " +
                        std::to_string(v.retry_after_s) + " seconds.",
                    v.retry_after_s);
}

std::optional<http::Response> refuse_mail(PGconn* c, const config::Settings& s) {
    auto v = db::take_rate(c, mail_limit(s), "all");
    if (!v.reached) return db_down();
    if (v.allowed) return std::nullopt;
    return too_many("over_email_send_rate_limit", "Email rate limit exceeded: too many sign-in emails were sent just now.",
                    v.retry_after_s);
}

void give_back_mail(PGconn* c, const config::Settings& s) { db::give_back_rate(c, mail_limit(s), "all"); }

} // namespace vantry::auth

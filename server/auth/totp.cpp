/*
 * Wraps liboath for time-based one-time codes. It makes new secrets, converts to and from base32
 * for the otpauth address, computes the code of one 30-second step and checks a typed code against
 * nearby steps. Each liboath call goes through ensure_init first, which runs oath_init once per
 * process.
 */
#include "auth/totp.h"

#include <liboath/oath.h>

#include <cstdlib>
#include <mutex>
#include <stdexcept>

#include "core/crypto.h"
#include "http/url.h"

namespace vantry::auth {

namespace {
constexpr unsigned step_seconds = 30;
// If oath_init fails, the exception leaves the once_flag unset, so the next call tries again.
void ensure_init() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (oath_init() != OATH_OK) throw std::runtime_error("liboath failed to start");
    });
}
} // namespace

std::string totp_new_secret() { return core::random_bytes(20); }

std::string base32_encode(std::string_view bytes) {
    ensure_init();
    char* out = nullptr;
    std::size_t len = 0;
    if (oath_base32_encode(bytes.data(), bytes.size(), &out, &len) != OATH_OK) throw std::runtime_error("base32 failed");
    std::string s(out, len);
    // liboath allocates out, and it is released here once copied into s.
    std::free(out);
    while (!s.empty() && s.back() == '=') s.pop_back();
    return s;
}

std::optional<std::string> base32_decode(std::string_view text) {
    ensure_init();
    char* out = nullptr;
    std::size_t len = 0;
    std::string padded(text);
    while (padded.size() % 8) padded.push_back('=');
    if (oath_base32_decode(padded.data(), padded.size(), &out, &len) != OATH_OK) return std::nullopt;
    std::string s(out, len);
    std::free(out);
    return s;
}

// Integer division by the 30-second step: unix time 95 gives step 3.
long long totp_step(long long unix_time) { return unix_time / step_seconds; }

std::string totp_code(std::string_view secret, long long step) {
    ensure_init();
    char otp[16] = {0};
    // Asking for time step*30 with start time 0 lands inside that step, so the result is the code
    // an app shows during it. The zeroed buffer keeps the six digits terminated.
    if (oath_totp_generate(secret.data(), secret.size(), static_cast<time_t>(step * step_seconds), step_seconds, 0, 6, otp) !=
        OATH_OK)
        throw std::runtime_error("totp generation failed");
    return otp;
}

std::optional<long long> totp_match(std::string_view secret, std::string_view code, long long unix_time, int window) {
    if (code.size() != 6) return std::nullopt;
    for (char c : code)
        if (c < '0' || c > '9') return std::nullopt;
    long long now = totp_step(unix_time);
    std::optional<long long> found;
    for (long long s = now - window; s <= now + window; ++s) // every step is computed, match or not
        if (core::constant_time_equal(totp_code(secret, s), code) && !found) found = s;
    return found;
}

std::string otpauth_uri(const std::string& issuer, const std::string& account, const std::string& base32_secret) {
    // The secret goes in unencoded, since base32 text holds only letters and digits. The fixed
    // algorithm, digits and period match what totp_code computes.
    return "otpauth://totp/" + http::percent_encode(issuer) + ":" + http::percent_encode(account) + "?secret=" + base32_secret +
           "&issuer=" + http::percent_encode(issuer) + "&algorithm=SHA1&digits=6&period=30";
}

} // namespace vantry::auth

/*
 * Issues and checks signed object addresses. sign builds a token from base64url JSON claims
 * (bucket b, name n, expiry exp in Unix seconds), a dot, and sign_part of that encoded text under
 * the configured secret. read_signed recomputes the mac over the received text and compares it in
 * constant time. Only then does it decode the claims, check that they name this object and have
 * not expired, and serve the file. Both handlers refuse to work when no signing secret is set.
 */
#include "storage/storage_common.h"

#include <chrono>

#include "core/base64url.h"
#include "core/crypto.h"
#include "http/url.h"

namespace vantry::storage {

// GET /object/sign/<bucket>/<name>?token=…: an object through an address signed earlier, without any token.
Outcome Service::read_signed(const Runner& run, const Target& t, const http::Request& request) const {
    if (auto p = name_problem(t.name); !p.empty()) return invalid_name(p);
    if (settings_.signing_secret.empty()) return fail("400", "InvalidSignature", "Signed addresses are not set up");
    auto token = http::query_param(request.query, "token").value_or("");
    auto dot = token.find('.');
    if (token.empty() || dot == std::string::npos) return fail("400", "InvalidJWT", "The address has no valid token");
    auto body = token.substr(0, dot), mac = token.substr(dot + 1);
    // The mac is checked against the still-encoded text before any decoding, so claims from a body
    // that was not signed with the secret are never parsed.
    if (!core::constant_time_equal(mac, sign_part(settings_.signing_secret, body)))
        return fail("400", "InvalidSignature", "The signature is not valid");
    auto decoded = core::base64url_decode(body);
    auto claims = decoded ? json::parse(*decoded, nullptr, false) : json();
    if (!claims.is_object() || !claims["b"].is_string() || !claims["n"].is_string() || !claims["exp"].is_number_integer())
        return fail("400", "InvalidSignature", "The signature is not valid");
    if (claims["b"] != t.bucket || claims["n"] != t.name)
        return fail("400", "InvalidSignature", "The signature does not match this object");
    auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    // exp is inclusive: an address whose exp equals the current second still works, and one second
    // later it is refused.
    if (claims["exp"].get<std::int64_t>() < now) return fail("400", "InvalidJWT", "The signed address has expired");
    auto r = run("select * from storage.signed_object($1, $2)", {t.bucket, t.name});
    if (!r.ok()) return db_fail(r, "signed read");
    if (r.rows() == 0) return object_missing();
    return serve_file(settings_, t.bucket, t.name, r, request);
}

// POST /object/sign/<bucket>/<name> (one address) or /object/sign/<bucket> with "paths" (several).
Outcome Service::sign(const Runner& run, const Target& t, const http::Request& request) const {
    if (settings_.signing_secret.empty()) return fail("500", "internal", "Signed addresses are not set up", 500);
    auto body = body_json(request);
    if (!body || !(*body)["expiresIn"].is_number()) return fail("400", "InvalidRequest", "expiresIn must be a number of seconds");
    double expires_in = (*body)["expiresIn"].get<double>();
    // Values below 1 and above max_signed_seconds are refused. Fractions are truncated below, so
    // expiresIn 90.9 gives exp = now + 90.
    if (!(expires_in >= 1) || expires_in > static_cast<double>(settings_.max_signed_seconds))
        return fail("400", "InvalidRequest", "expiresIn is out of range");
    auto exp = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count() +
               static_cast<std::int64_t>(expires_in);
    // Each name is checked with a query through run, so an address is issued only when that object
    // row is visible to the caller; a failed query and a missing row both give nullopt.
    auto sign_one = [&](const std::string& name) -> std::optional<std::string> {
        auto r = run("select 1 from storage.objects where bucket_id = $1 and name = $2", {t.bucket, name});
        if (!r.ok() || r.rows() == 0) return std::nullopt;
        std::string payload = json{{"b", t.bucket}, {"n", name}, {"exp", exp}}.dump();
        auto part = core::base64url_encode(payload);
        return "/object/sign/" + t.bucket + "/" + name + "?token=" + part + "." + sign_part(settings_.signing_secret, part);
    };
    if (!t.name.empty()) {
        if (auto p = name_problem(t.name); !p.empty()) return invalid_name(p);
        auto url = sign_one(t.name);
        if (!url) return object_missing();
        return {reply(200, {{"signedURL", *url}}), {}};
    }
    // Reached only when the path has no name; a body without a paths list fails here with 400.
    auto paths = (*body)["paths"];
    if (!paths.is_array() || paths.size() > 1000) return fail("400", "InvalidRequest", "paths must be a list");
    auto list = json::array();
    for (const auto& p : paths) {
        std::string name = p.is_string() ? p.get<std::string>() : std::string();
        std::optional<std::string> url;
        // A bad or non-string entry does not stop the batch: it gets its own error entry, and a
        // non-string entry is reported with an empty path.
        if (name_problem(name).empty()) url = sign_one(name);
        if (url)
            list.push_back({{"error", nullptr}, {"path", name}, {"signedURL", *url}});
        else
            list.push_back({{"error", "Either the object does not exist or you do not have access to it"},
                            {"path", name},
                            {"signedURL", nullptr}});
    }
    return {reply(200, list), {}};
}

} // namespace vantry::storage

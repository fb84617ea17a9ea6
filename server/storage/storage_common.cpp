/*
 * Helpers shared by the storage endpoints: error replies in the client's JSON shape, a statement
 * runner that uses the connection's prepared-statement cache when one is given, small text checks,
 * path parsing into bucket and name, the on-disk layout of stored versions, and the reply that
 * serves one stored file. serve_file reads the file named by the row's version column and takes
 * its headers from the row. It falls back to fixed defaults for any stored header value that is
 * empty or not printable.
 */
#include "storage/storage_common.h"

#include <cctype>
#include <fstream>
#include <regex>
#include <sstream>

#include "core/base64url.h"
#include "core/crypto.h"
#include "core/log.h"
#include "http/client_json.h"
#include "http/errors.h"
#include "http/url.h"

namespace vantry::storage {
namespace {

bool valid_bucket_id(const std::string& id) {
    // One to 63 characters of lowercase letters, digits, '_' and '-', starting with a letter or
    // digit, so an id holds no slash or dot and maps onto a single folder under data_dir.
    static const std::regex pattern("^[a-z0-9][a-z0-9_-]{0,62}$");
    return std::regex_match(id, pattern);
}

std::optional<std::string> read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    return std::move(out).str();
}

} // namespace

http::Response reply(int status, const json& body) {
    // Invalid UTF-8 in any string is replaced during dump instead of throwing.
    return http::json_reply(status, body.dump(-1, ' ', false, json::error_handler_t::replace));
}

using db::Result;

Outcome fail(std::string code, std::string error, std::string message, int status) {
    return {reply(status, {{"statusCode", std::move(code)}, {"error", std::move(error)}, {"message", std::move(message)}}), {}};
}

Outcome db_fail(const Result& r, const char* doing) {
    auto state = r.sqlstate();
    // Maps PostgreSQL SQLSTATEs: 42501 (insufficient privilege, a row rule refusing) becomes 403,
    // 23505 (unique violation) becomes 409, and class 22 data exceptions and 23514 check
    // violations become 400. All of these go out as HTTP 400 because fail's status defaults to
    // 400; any other state is logged and answers a real 500.
    if (state == "42501") return fail("403", "Unauthorized", "new row violates row-level security policy");
    if (state == "23505") return fail("409", "Duplicate", "The resource already exists");
    if (state.rfind("22", 0) == 0) return fail("400", "InvalidRequest", "The request holds a value the store cannot take");
    if (state == "23514") return fail("400", "InvalidRequest", "The object does not meet the bucket's rules");
    core::log("storage", doing, " failed (", state, "): ", r.error());
    return fail("500", "internal", "Storage failed — try again", 500);
}

Result Runner::operator()(const std::string& sql, const std::vector<std::optional<std::string>>& params) const {
    if (!statements) return db::exec(conn, sql, params);
    std::vector<const char*> values;
    // An absent parameter is passed as a null pointer, the libpq form of SQL NULL.
    for (const auto& p : params) values.push_back(p ? p->c_str() : nullptr);
    return Result(statements->exec(conn, sql, values));
}

std::string lower(std::string s) {
    for (auto& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::string trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return std::string(s);
}

bool valid_utf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        // The lead byte gives the sequence length: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx is 3 and
        // 11110xxx is 4. Any other lead, such as a stray continuation byte or 0xF8 and up, is
        // refused.
        std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        // 0xC0 and 0xC1 could only begin an overlong two-byte form of an ASCII character.
        if (n == 2 && c < 0xC2) return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

bool printable(std::string_view s, std::size_t max) {
    if (s.size() > max) return false;
    for (unsigned char c : s)
        if (c < 0x20 || c > 0x7e) return false;
    return true;
}

// "Text/HTML; charset=utf-8" yields "text/html". Without a ';', find returns npos and the whole
// value is trimmed and lowered.
std::string base_type(const std::string& content_type) { return lower(trim(content_type.substr(0, content_type.find(';')))); }

std::string sign_part(const std::string& key, const std::string& data) {
    return core::base64url_encode(core::hmac_sha256(key, data));
}

std::optional<Target> split_target(std::string_view rest) {
    auto slash = rest.find('/');
    Target t;
    // With no slash, substr(0, npos) takes the whole rest as the bucket and the name stays empty.
    // "avatars/u1/a.jpg" gives bucket "avatars" and name "u1/a.jpg".
    t.bucket = std::string(rest.substr(0, slash));
    if (slash != std::string_view::npos) t.name = std::string(rest.substr(slash + 1));
    if (!valid_bucket_id(t.bucket)) return std::nullopt;
    return t;
}

fs::path file_path(const Settings& s, const std::string& bucket, const std::string& version) {
    // Files fan out by the version's first two characters, so version "ab12" lives at
    // <data_dir>/<bucket>/ab/ab12.
    return s.data_dir / bucket / version.substr(0, 2) / version;
}

std::optional<json> body_json(const http::Request& request) {
    auto j = http::parse_client_json(request.body);
    if (!j || !j.value.is_object()) return std::nullopt;
    return std::move(j.value);
}

Outcome serve_file(const Settings& settings, const std::string& bucket, const std::string& name, const Result& r,
                   const http::Request& request) {
    // Column 3 is version, in the column order of select_object_sql. A row whose file cannot be
    // read is logged and answered as a missing object.
    auto bytes = read_file(file_path(settings, bucket, r.get(0, 3)));
    if (!bytes) {
        core::log("storage", "the file of ", bucket, "/", name, " is missing");
        return fail("404", "not_found", "Object not found");
    }
    http::Response reply;
    reply.status = 200;
    auto type = r.get(0, 1);
    // A stored type or cache value is echoed only when it is non-empty, printable and within 255
    // or 100 characters; otherwise the default is sent.
    reply.headers.emplace_back("Content-Type", printable(type, 255) && !type.empty() ? type : "application/octet-stream");
    auto cache = r.get(0, 4);
    reply.headers.emplace_back("Cache-Control", printable(cache, 100) && !cache.empty() ? cache : "max-age=3600");
    // Stored files come from users: never let a browser run them as a page of our origin.
    reply.headers.emplace_back("X-Content-Type-Options", "nosniff");
    reply.headers.emplace_back("Content-Security-Policy", "default-src 'none'; sandbox");
    // An empty ?download value names the file after the last segment of the object name, since
    // rfind's npos plus 1 is 0 for a name without a slash. Only letters, digits, '.', '-' and '_'
    // are kept, so the quoted filename needs no escaping, and "download" is used when nothing is
    // left.
    if (auto download = http::query_param(request.query, "download")) {
        auto as = *download;
        if (as.empty()) as = name.substr(name.rfind('/') + 1);
        std::string safe;
        for (char c : as)
            if (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_') safe.push_back(c);
        if (safe.empty()) safe = "download";
        reply.headers.emplace_back("Content-Disposition", "attachment; filename=\"" + safe + "\"");
    }
    // HEAD gets every header but no body.
    if (request.method != "HEAD") reply.body = std::move(*bytes);
    return {std::move(reply), {}};
}

const char* const select_object_sql =
    "select id, content_type, size, version, cache_control from storage.objects where bucket_id = $1 and name = $2";
} // namespace vantry::storage

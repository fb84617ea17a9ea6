#include "storage/storage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "http/client_json.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <vector>

#include "core/base64url.h"
#include "db/pool.h"
#include "http/errors.h"
#include "http/url.h"

namespace vantry::storage {
namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

http::Response reply(int status, const json& body) {
    return http::json_reply(status, body.dump(-1, ' ', false, json::error_handler_t::replace));
}

using db::Result;

// Object errors answer HTTP 400 with the real code in statusCode, as the client expects.
Outcome fail(std::string code, std::string error, std::string message, int status = 400) {
    return {reply(status, {{"statusCode", std::move(code)}, {"error", std::move(error)}, {"message", std::move(message)}}), {}};
}

Outcome db_fail(const Result& r, const char* doing) {
    auto state = r.sqlstate();
    if (state == "42501") return fail("403", "Unauthorized", "new row violates row-level security policy");
    if (state == "23505") return fail("409", "Duplicate", "The resource already exists");
    if (state.rfind("22", 0) == 0) return fail("400", "InvalidRequest", "The request holds a value the store cannot take");
    if (state == "23514") return fail("400", "InvalidRequest", "The object does not meet the bucket's rules");
    std::cerr << "storage: " << doing << " failed (" << state << "): " << r.error();
    return fail("500", "internal", "Storage failed — try again", 500);
}

// ---- small helpers -----------------------------------------------------------------------------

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
        std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        if (n == 2 && c < 0xC2) return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

bool valid_bucket_id(const std::string& id) {
    static const std::regex pattern("^[a-z0-9][a-z0-9_-]{0,62}$");
    return std::regex_match(id, pattern);
}

// A header value we store and send back: printable ASCII only, so nothing can split a header.
bool printable(std::string_view s, std::size_t max) {
    if (s.size() > max) return false;
    for (unsigned char c : s)
        if (c < 0x20 || c > 0x7e) return false;
    return true;
}

std::string base_type(const std::string& content_type) {
    return lower(trim(content_type.substr(0, content_type.find(';'))));
}

std::string random_uuid() {
    auto bytes = auth::random_bytes(16);
    auto b = reinterpret_cast<unsigned char*>(bytes.data());
    b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);
    b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
        out.push_back(hex[b[i] >> 4]);
        out.push_back(hex[b[i] & 15]);
    }
    return out;
}

std::string sign_part(const std::string& key, const std::string& data) {
    return auth::base64url_encode(auth::hmac_sha256(key, data));
}

// ---- files -------------------------------------------------------------------------------------

bool fsync_dir(const fs::path& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool good = ::fsync(fd) == 0;
    ::close(fd);
    return good;
}

bool write_synced(const fs::path& path, std::string_view bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        auto n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    bool good = ::fsync(fd) == 0;
    good = ::close(fd) == 0 && good;
    return good;
}

std::optional<std::string> read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    return std::move(out).str();
}

// ---- request bodies ----------------------------------------------------------------------------

struct Upload {
    std::string bytes;
    std::string content_type;
    std::string cache_control;
};

std::string header_param(const std::string& header, const std::string& key) {
    // key="value" or key=value, as in Content-Type and Content-Disposition.
    auto lowered = lower(header);
    std::size_t pos = 0;
    while ((pos = lowered.find(key + "=", pos)) != std::string::npos) {
        bool starts = pos == 0 || lowered[pos - 1] == ' ' || lowered[pos - 1] == ';' || lowered[pos - 1] == '\t';
        pos += key.size() + 1;
        if (!starts) continue;
        if (pos < header.size() && header[pos] == '"') {
            auto end = header.find('"', pos + 1);
            return header.substr(pos + 1, end == std::string::npos ? std::string::npos : end - pos - 1);
        }
        auto end = header.find(';', pos);
        return trim(header.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
    }
    return {};
}

bool has_param(const std::string& header, const std::string& key) {
    auto lowered = lower(header);
    for (std::size_t pos = 0; (pos = lowered.find(key + "=", pos)) != std::string::npos; ++pos)
        if (pos == 0 || lowered[pos - 1] == ' ' || lowered[pos - 1] == ';' || lowered[pos - 1] == '\t') return true;
    return false;
}

// The client's form has a text field "cacheControl" and one file field (its name is empty).
std::optional<Upload> parse_multipart(const std::string& body, const std::string& content_type, std::string& problem) {
    auto boundary = header_param(content_type, "boundary");
    if (boundary.empty() || boundary.size() > 200) {
        problem = "The form has no boundary";
        return std::nullopt;
    }
    const std::string delimiter = "--" + boundary;
    std::optional<Upload> file;
    std::string cache_seconds;
    std::size_t pos = body.find(delimiter);
    while (pos != std::string::npos) {
        pos += delimiter.size();
        if (body.compare(pos, 2, "--") == 0) break; // closing delimiter
        if (body.compare(pos, 2, "\r\n") != 0) break;
        pos += 2;
        auto head_end = body.find("\r\n\r\n", pos);
        if (head_end == std::string::npos) break;
        auto next = body.find("\r\n" + delimiter, head_end + 4);
        if (next == std::string::npos) {
            problem = "The form ends before its last part";
            return std::nullopt;
        }
        std::string disposition, part_type;
        std::istringstream heads(body.substr(pos, head_end - pos));
        for (std::string line; std::getline(heads, line);) {
            auto colon = line.find(':');
            if (colon == std::string::npos) continue;
            auto name = lower(trim(line.substr(0, colon)));
            auto value = trim(line.substr(colon + 1));
            if (name == "content-disposition") disposition = value;
            else if (name == "content-type") part_type = value;
        }
        std::string content = body.substr(head_end + 4, next - head_end - 4);
        auto field = header_param(disposition, "name");
        if (has_param(disposition, "filename")) {
            if (!file) file = Upload{std::move(content), part_type.empty() ? "application/octet-stream" : part_type, {}};
        } else if (field == "cacheControl") {
            cache_seconds = trim(content);
        }
        pos = next + 2;
    }
    if (!file) {
        problem = "The form holds no file";
        return std::nullopt;
    }
    if (!cache_seconds.empty() && cache_seconds.size() < 12 &&
        cache_seconds.find_first_not_of("0123456789") == std::string::npos)
        file->cache_control = "max-age=" + cache_seconds;
    return file;
}

struct Target {
    std::string bucket;
    std::string name; // empty when the path names only a bucket
};

std::optional<Target> split_target(std::string_view rest) {
    auto slash = rest.find('/');
    Target t;
    t.bucket = std::string(rest.substr(0, slash));
    if (slash != std::string_view::npos) t.name = std::string(rest.substr(slash + 1));
    if (!valid_bucket_id(t.bucket)) return std::nullopt;
    return t;
}

fs::path file_path(const Settings& s, const std::string& bucket, const std::string& version) {
    return s.data_dir / bucket / version.substr(0, 2) / version;
}

std::optional<json> body_json(const http::Request& request) {
    auto j = http::parse_client_json(request.body);
    if (!j || !j.value.is_object()) return std::nullopt;
    return std::move(j.value);
}

Outcome serve_file(const Settings& settings, const std::string& bucket, const std::string& name, const Result& r,
                   const http::Request& request) {
    // Columns: id, content_type, size, version, cache_control
    auto bytes = read_file(file_path(settings, bucket, r.get(0, 3)));
    if (!bytes) {
        std::cerr << "storage: the file of " << bucket << "/" << name << " is missing\n";
        return fail("404", "not_found", "Object not found");
    }
    http::Response reply;
    reply.status = 200;
    auto type = r.get(0, 1);
    reply.headers.emplace_back("Content-Type", printable(type, 255) && !type.empty() ? type : "application/octet-stream");
    auto cache = r.get(0, 4);
    reply.headers.emplace_back("Cache-Control", printable(cache, 100) && !cache.empty() ? cache : "max-age=3600");
    // Stored files come from users: never let a browser run them as a page of our origin.
    reply.headers.emplace_back("X-Content-Type-Options", "nosniff");
    reply.headers.emplace_back("Content-Security-Policy", "default-src 'none'; sandbox");
    if (auto download = http::query_param(request.query, "download")) {
        auto as = *download;
        if (as.empty()) as = name.substr(name.rfind('/') + 1);
        std::string safe;
        for (char c : as)
            if (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_') safe.push_back(c);
        if (safe.empty()) safe = "download";
        reply.headers.emplace_back("Content-Disposition", "attachment; filename=\"" + safe + "\"");
    }
    if (request.method != "HEAD") reply.body = std::move(*bytes);
    return {std::move(reply), {}};
}

const char* select_object_sql =
    "select id, content_type, size, version, cache_control from storage.objects where bucket_id = $1 and name = $2";

} // namespace

Service::Service(Settings settings) : settings_(std::move(settings)) {}

std::string Service::name_problem(const std::string& name) const {
    if (name.empty()) return "The object name is empty";
    if (name.size() > settings_.max_name_bytes) return "The object name is too long";
    if (!valid_utf8(name)) return "The object name is not valid text";
    if (name.front() == '/') return "The object name must not start with /";
    if (name.back() == '/') return "The object name must not end with /";
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7f) return "The object name holds a control character";
        if (c == '\\') return "The object name must not hold a backslash";
    }
    std::size_t start = 0;
    while (start <= name.size()) {
        auto end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        auto part = std::string_view(name).substr(start, end - start);
        if (part.empty()) return "The object name has an empty folder";
        if (part == "." || part == "..") return "The object name must not hold . or .. folders";
        start = end + 1;
    }
    return {};
}

Outcome Service::handle(PGconn* conn, const http::Request& request, db::StatementCache* statements) const {
    // Prepared on the connection when it keeps a cache, so repeated reads are not planned again.
    auto run = [conn, statements](const std::string& sql, const std::vector<std::optional<std::string>>& params) {
        if (!statements) return db::exec(conn, sql, params);
        std::vector<const char*> values;
        for (const auto& p : params) values.push_back(p ? p->c_str() : nullptr);
        return Result(statements->exec(conn, sql, values));
    };
    const std::string& path = request.path;
    const std::string& method = request.method;
    auto starts = [&](std::string_view prefix) { return std::string_view(path).substr(0, prefix.size()) == prefix; };
    auto invalid_name = [&](const std::string& problem) { return fail("400", "InvalidKey", problem); };
    auto bucket_missing = [] { return fail("404", "Bucket not found", "Bucket not found"); };
    auto object_missing = [] { return fail("404", "not_found", "Object not found"); };

    if (!starts("/object/")) return fail("404", "not_found", "Route not found", 404);
    const std::string rest = path.substr(std::strlen("/object/"));

    // Public and signed addresses are fetched without any token.
    if (rest.rfind("public/", 0) == 0 && (method == "GET" || method == "HEAD")) {
        auto t = split_target(std::string_view(rest).substr(7));
        if (!t) return bucket_missing();
        if (auto p = name_problem(t->name); !p.empty()) return invalid_name(p);
        auto r = run("select * from storage.public_object($1, $2)", {t->bucket, t->name});
        if (!r.ok()) return db_fail(r, "public read");
        if (r.rows() == 0) return object_missing();
        return serve_file(settings_, t->bucket, t->name, r, request);
    }

    if (rest.rfind("sign/", 0) == 0) {
        auto t = split_target(std::string_view(rest).substr(5));
        if (!t) return bucket_missing();
        if (method == "GET" || method == "HEAD") {
            if (auto p = name_problem(t->name); !p.empty()) return invalid_name(p);
            if (settings_.signing_secret.empty()) return fail("400", "InvalidSignature", "Signed addresses are not set up");
            auto token = http::query_param(request.query, "token").value_or("");
            auto dot = token.find('.');
            if (token.empty() || dot == std::string::npos) return fail("400", "InvalidJWT", "The address has no valid token");
            auto body = token.substr(0, dot), mac = token.substr(dot + 1);
            if (!auth::constant_time_equal(mac, sign_part(settings_.signing_secret, body)))
                return fail("400", "InvalidSignature", "The signature is not valid");
            auto decoded = auth::base64url_decode(body);
            auto claims = decoded ? json::parse(*decoded, nullptr, false) : json();
            if (!claims.is_object() || !claims["b"].is_string() || !claims["n"].is_string() || !claims["exp"].is_number_integer())
                return fail("400", "InvalidSignature", "The signature is not valid");
            if (claims["b"] != t->bucket || claims["n"] != t->name)
                return fail("400", "InvalidSignature", "The signature does not match this object");
            auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
            if (claims["exp"].get<std::int64_t>() < now) return fail("400", "InvalidJWT", "The signed address has expired");
            auto r = run("select * from storage.signed_object($1, $2)", {t->bucket, t->name});
            if (!r.ok()) return db_fail(r, "signed read");
            if (r.rows() == 0) return object_missing();
            return serve_file(settings_, t->bucket, t->name, r, request);
        }
        if (method != "POST") return fail("405", "InvalidRequest", "Method not allowed", 405);
        if (settings_.signing_secret.empty()) return fail("500", "internal", "Signed addresses are not set up", 500);
        auto body = body_json(request);
        if (!body || !(*body)["expiresIn"].is_number()) return fail("400", "InvalidRequest", "expiresIn must be a number of seconds");
        double expires_in = (*body)["expiresIn"].get<double>();
        if (!(expires_in >= 1) || expires_in > static_cast<double>(settings_.max_signed_seconds))
            return fail("400", "InvalidRequest", "expiresIn is out of range");
        auto exp = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count() +
                   static_cast<std::int64_t>(expires_in);
        auto sign = [&](const std::string& name) -> std::optional<std::string> {
            auto r = run("select 1 from storage.objects where bucket_id = $1 and name = $2", {t->bucket, name});
            if (!r.ok() || r.rows() == 0) return std::nullopt;
            std::string payload = json{{"b", t->bucket}, {"n", name}, {"exp", exp}}.dump();
            auto part = auth::base64url_encode(payload);
            return "/object/sign/" + t->bucket + "/" + name + "?token=" + part + "." + sign_part(settings_.signing_secret, part);
        };
        if (!t->name.empty()) {
            if (auto p = name_problem(t->name); !p.empty()) return invalid_name(p);
            auto url = sign(t->name);
            if (!url) return object_missing();
            return {reply(200, {{"signedURL", *url}}), {}};
        }
        auto paths = (*body)["paths"];
        if (!paths.is_array() || paths.size() > 1000) return fail("400", "InvalidRequest", "paths must be a list");
        auto list = json::array();
        for (const auto& p : paths) {
            std::string name = p.is_string() ? p.get<std::string>() : std::string();
            std::optional<std::string> url;
            if (name_problem(name).empty()) url = sign(name);
            if (url)
                list.push_back({{"error", nullptr}, {"path", name}, {"signedURL", *url}});
            else
                list.push_back({{"error", "Either the object does not exist or you do not have access to it"},
                                {"path", name}, {"signedURL", nullptr}});
        }
        return {reply(200, list), {}};
    }

    std::string_view target_text = rest;
    if (target_text.rfind("authenticated/", 0) == 0 && method == "GET") target_text.remove_prefix(14);
    auto t = split_target(target_text);
    if (!t) return bucket_missing();

    if (method == "GET" || method == "HEAD") {
        if (auto p = name_problem(t->name); !p.empty()) return invalid_name(p);
        auto r = run(select_object_sql, {t->bucket, t->name});
        if (!r.ok()) return db_fail(r, "download");
        if (r.rows() == 0) return object_missing();
        return serve_file(settings_, t->bucket, t->name, r, request);
    }

    if (method == "DELETE") {
        std::vector<std::string> names;
        if (!t->name.empty()) {
            names.push_back(t->name);
        } else {
            auto body = body_json(request);
            if (!body || !(*body)["prefixes"].is_array() || (*body)["prefixes"].size() > 1000)
                return fail("400", "InvalidRequest", "prefixes must be a list of object names");
            for (const auto& p : (*body)["prefixes"])
                if (p.is_string() && name_problem(p.get<std::string>()).empty()) names.push_back(p.get<std::string>());
        }
        auto r = run(
                      "delete from storage.objects where bucket_id = $1 "
                      "and name in (select jsonb_array_elements_text($2::jsonb)) "
                      "returning id, name, bucket_id, owner, content_type, size, version, created_at, updated_at, metadata",
                      {t->bucket, json(names).dump()});
        if (!r.ok()) return db_fail(r, "remove");
        auto list = json::array();
        std::vector<fs::path> files;
        for (int i = 0; i < r.rows(); ++i) {
            json owner = r.is_null(i, 3) ? json(nullptr) : json(r.get(i, 3));
            list.push_back({{"id", r.get(i, 0)},
                            {"name", r.get(i, 1)},
                            {"bucket_id", r.get(i, 2)},
                            {"owner", owner},
                            {"created_at", r.get(i, 7)},
                            {"updated_at", r.get(i, 8)},
                            {"metadata", {{"mimetype", r.get(i, 4)}, {"size", std::stoll(r.get(i, 5))}}}});
            files.push_back(file_path(settings_, t->bucket, r.get(i, 6)));
        }
        if (!t->name.empty() && list.empty()) return object_missing();
        Outcome out{reply(200, !t->name.empty() ? json{{"message", "Successfully deleted"}} : list), {}};
        out.finish = [files](bool committed) {
            if (!committed) return;
            std::error_code ec;
            for (auto& f : files) fs::remove(f, ec);
        };
        return out;
    }

    if (method != "POST" && method != "PUT") return fail("405", "InvalidRequest", "Method not allowed", 405);
    if (auto p = name_problem(t->name); !p.empty()) return invalid_name(p);

    auto bucket = run("select file_size_limit, allowed_mime_types from storage.buckets where id = $1", {t->bucket});
    if (!bucket.ok()) return db_fail(bucket, "bucket lookup");
    if (bucket.rows() == 0) return bucket_missing();

    Upload upload;
    auto content_type = request.header("content-type").value_or("");
    if (base_type(content_type) == "multipart/form-data") {
        std::string problem;
        auto parsed = parse_multipart(request.body, content_type, problem);
        if (!parsed) return fail("400", "InvalidRequest", problem);
        upload = std::move(*parsed);
    } else {
        upload.bytes = request.body;
        upload.content_type = content_type.empty() ? "application/octet-stream" : content_type;
        upload.cache_control = trim(request.header("cache-control").value_or(""));
    }
    if (!printable(upload.content_type, 255) || base_type(upload.content_type).find('/') == std::string::npos)
        return fail("400", "InvalidRequest", "The content type is not valid");
    if (!printable(upload.cache_control, 100)) upload.cache_control.clear();

    if (!bucket.is_null(0, 0) && static_cast<long long>(upload.bytes.size()) > std::stoll(bucket.get(0, 0)))
        return fail("413", "Payload too large", "The object exceeded the maximum allowed size");
    if (!bucket.is_null(0, 1)) {
        // A text[] literal of simple type names, e.g. {image/jpeg,image/*}.
        auto literal = bucket.get(0, 1);
        auto type = base_type(upload.content_type);
        bool allowed = false;
        std::string item;
        std::istringstream list(literal.substr(1, literal.size() >= 2 ? literal.size() - 2 : 0));
        while (std::getline(list, item, ',')) {
            item = lower(trim(item));
            if (item.size() >= 2 && item.front() == '"') item = item.substr(1, item.size() - 2);
            if (item == type || (item.size() > 2 && item.ends_with("/*") && type.rfind(item.substr(0, item.size() - 1), 0) == 0))
                allowed = true;
        }
        if (!allowed) return fail("415", "invalid_mime_type", "mime type " + type + " is not supported");
    }

    // The file first (temp + fsync + rename), then the row; a failed row removes the file again.
    const std::string version = random_uuid();
    const fs::path final_path = file_path(settings_, t->bucket, version);
    const fs::path tmp_dir = settings_.data_dir / t->bucket / ".tmp";
    const fs::path tmp_path = tmp_dir / version;
    std::error_code ec;
    fs::create_directories(tmp_dir, ec);
    fs::create_directories(final_path.parent_path(), ec);
    if (!write_synced(tmp_path, upload.bytes)) {
        std::cerr << "storage: could not write " << tmp_path << ": " << std::strerror(errno) << '\n';
        fs::remove(tmp_path, ec);
        return fail("500", "internal", "Storage failed — try again", 500);
    }

    const bool upsert = method == "PUT" || lower(trim(request.header("x-upsert").value_or(""))) == "true";
    const std::vector<std::optional<std::string>> params{t->bucket, t->name, upload.content_type, std::to_string(upload.bytes.size()),
                                          version, upload.cache_control};
    Result r{nullptr};
    if (method == "PUT") {
        r = run(
                 "with old as (select version from storage.objects where bucket_id = $1 and name = $2) "
                 "update storage.objects set content_type = $3, size = $4::bigint, version = $5::uuid, "
                 "cache_control = nullif($6, ''), updated_at = now() where bucket_id = $1 and name = $2 "
                 "returning id, (select version from old)",
                 params);
    } else if (upsert) {
        r = run(
                 "with old as (select version from storage.objects where bucket_id = $1 and name = $2) "
                 "insert into storage.objects (bucket_id, name, owner, content_type, size, version, cache_control) "
                 "values ($1, $2, auth.uid(), $3, $4::bigint, $5::uuid, nullif($6, '')) "
                 "on conflict (bucket_id, name) do update set owner = excluded.owner, content_type = excluded.content_type, "
                 "size = excluded.size, version = excluded.version, cache_control = excluded.cache_control, updated_at = now() "
                 "returning id, (select version from old)",
                 params);
    } else {
        r = run(
                 "insert into storage.objects (bucket_id, name, owner, content_type, size, version, cache_control) "
                 "values ($1, $2, auth.uid(), $3, $4::bigint, $5::uuid, nullif($6, '')) returning id, null::uuid",
                 params);
    }
    if (!r.ok() || r.rows() == 0) {
        fs::remove(tmp_path, ec);
        if (r.ok()) return object_missing(); // PUT of an object that is not there
        return db_fail(r, "upload");
    }
    if (::rename(tmp_path.c_str(), final_path.c_str()) != 0 || !fsync_dir(final_path.parent_path())) {
        std::cerr << "storage: could not place " << final_path << ": " << std::strerror(errno) << '\n';
        fs::remove(tmp_path, ec);
        fs::remove(final_path, ec);
        return fail("500", "internal", "Storage failed — try again", 500);
    }
    const std::string id = r.get(0, 0);
    const std::string old_version = r.get(0, 1);
    Outcome out{reply(200, {{"Id", id}, {"Key", t->bucket + "/" + t->name}}), {}};
    const fs::path old_path = old_version.empty() ? fs::path() : file_path(settings_, t->bucket, old_version);
    out.finish = [final_path, old_path](bool committed) {
        std::error_code e;
        if (!committed) fs::remove(final_path, e);
        else if (!old_path.empty()) fs::remove(old_path, e);
    };
    return out;
}

} // namespace vantry::storage

#pragma once
// What the /storage/v1 endpoints share: replies in the client's error shape, the statement runner of
// a request's connection, the object a path names, files under the storage folder, and serving one.
// Each endpoint lives in storage/endpoint_<name>.cpp with its SQL.
#include <libpq-fe.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/pool.h"
#include "http/message.h"
#include "storage/storage.h"

namespace vantry::storage {

using json = nlohmann::json;
namespace fs = std::filesystem;
using db::Result;

http::Response reply(int status, const json& body);
// Object errors answer HTTP 400 with the real code in statusCode, as the client expects.
Outcome fail(std::string code, std::string error, std::string message, int status = 400);
Outcome db_fail(const Result& r, const char* doing);
inline Outcome invalid_name(const std::string& problem) { return fail("400", "InvalidKey", problem); }
inline Outcome bucket_missing() { return fail("404", "Bucket not found", "Bucket not found"); }
inline Outcome object_missing() { return fail("404", "not_found", "Object not found"); }

// Runs a statement on the request's connection, prepared when the connection keeps a cache, so
// repeated reads are not planned again.
struct Runner {
    PGconn* conn;
    db::StatementCache* statements;
    Result operator()(const std::string& sql, const std::vector<std::optional<std::string>>& params) const;
};

std::string lower(std::string s);
std::string trim(std::string_view s);
bool valid_utf8(std::string_view s);
// A header value we store and send back: printable ASCII only, so nothing can split a header.
bool printable(std::string_view s, std::size_t max);
std::string base_type(const std::string& content_type);
std::string sign_part(const std::string& key, const std::string& data);

struct Target {
    std::string bucket;
    std::string name; // empty when the path names only a bucket
};
std::optional<Target> split_target(std::string_view rest);

fs::path file_path(const Settings& s, const std::string& bucket, const std::string& version);
std::optional<json> body_json(const http::Request& request);
// The reply of a read; r holds the object's row: id, content_type, size, version, cache_control.
Outcome serve_file(const Settings& settings, const std::string& bucket, const std::string& name, const Result& r,
                   const http::Request& request);

extern const char* const select_object_sql;

} // namespace vantry::storage

#pragma once
// Object storage mounted at "/storage/v1". Rows in the storage schema say which objects exist and row
// rules on storage.objects, evaluated under the caller's role, decide who may write, read or remove
// them. Bytes live in files under the data folder, one file per stored version, written atomically.
#include <libpq-fe.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "db/pool.h"
#include "http/message.h"

namespace vantry::storage {

struct Runner;
struct Target;

struct Settings {
    std::filesystem::path data_dir; // files go under <data_dir>/<bucket>/
    std::string signing_secret;     // HMAC key of signed addresses; signing is refused while empty
    std::size_t max_name_bytes = 1024;
    std::int64_t max_signed_seconds = 365LL * 24 * 3600;
};

// A reply, and what to do with the files once the caller's transaction has ended. The transport must
// call finish(true) after a successful commit and finish(false) after a rollback (or when the commit
// fails); finish may be empty. A status >= 400 always asks for a rollback.
struct Outcome {
    http::Response response;
    std::function<void(bool committed)> finish;
};

class Service {
public:
    explicit Service(Settings settings);

    // conn: the caller's request transaction, already switched to role anon or authenticated with
    // request.jwt.claims set. path is relative to /storage/v1, e.g. "/object/avatars/u1/a.jpg"
    // (percent-decoded); query is raw. Never commits. statements: the connection's prepared
    // statements (db/pool.h), or none to run each statement unnamed.
    Outcome handle(PGconn* conn, const http::Request& request, db::StatementCache* statements = nullptr) const;

    // Checks an object name: 1..max_name_bytes of UTF-8, relative, no empty, "." or ".." segment,
    // no backslash, no control character. Returns the reason it is refused, or empty.
    std::string name_problem(const std::string& name) const;

private:
    // Each endpoint is in storage/endpoint_<name>.cpp with its SQL; t is the object the path names.
    Outcome read_public(const Runner& run, const Target& t, const http::Request& request) const;
    Outcome download(const Runner& run, const Target& t, const http::Request& request) const;
    Outcome read_signed(const Runner& run, const Target& t, const http::Request& request) const;
    Outcome sign(const Runner& run, const Target& t, const http::Request& request) const;
    Outcome remove(const Runner& run, const Target& t, const http::Request& request) const;
    Outcome upload(const Runner& run, const Target& t, const http::Request& request) const;

    Settings settings_;
};

} // namespace vantry::storage

#pragma once
// A fixed set of libpq connections shared by the workers. A lease returns its connection on
// destruction; a connection left broken or inside a transaction is rolled back or replaced.
#include <libpq-fe.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vantry::db {

struct PoolOptions {
    std::string url;              // libpq URL or key=value string
    std::string password;         // passed apart from the URL so it never shows in logs
    int size = 10;
    long statement_timeout_ms = 10000;
    std::chrono::milliseconds acquire_timeout{5000};
};

class Pool;

class Lease {
public:
    Lease() = default;
    Lease(Pool* pool, PGconn* conn) : pool_(pool), conn_(conn) {}
    Lease(Lease&& o) noexcept : pool_(o.pool_), conn_(o.conn_) { o.pool_ = nullptr; o.conn_ = nullptr; }
    Lease& operator=(Lease&& o) noexcept;
    ~Lease();
    PGconn* get() const { return conn_; }
    explicit operator bool() const { return conn_ != nullptr; }

private:
    Pool* pool_ = nullptr;
    PGconn* conn_ = nullptr;
};

class Pool {
public:
    explicit Pool(PoolOptions options);
    ~Pool();
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    // Waits up to acquire_timeout for a free connection; an empty lease when none came or the
    // database cannot be reached.
    Lease acquire();

    // Opens one connection now and throws with libpq's message when that fails (start-up check).
    void check();

private:
    friend class Lease;
    void release(PGconn* conn);
    PGconn* connect();

    PoolOptions options_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<PGconn*> idle_;
    int open_ = 0;
};

// Opens one connection (for migrations and tools). Throws std::runtime_error on failure.
PGconn* connect_or_throw(const std::string& url, const std::string& password = "");

// A key=value connection string for code that takes one string (the URL's parameters plus the
// password). It holds the password: keep it in memory only.
std::string conninfo_with_password(const std::string& url, const std::string& password);

// Small helpers over libpq with parameters only.
struct Result {
    PGresult* res = nullptr;
    explicit Result(PGresult* r) : res(r) {}
    Result(Result&& o) noexcept : res(o.res) { o.res = nullptr; }
    Result(const Result&) = delete;
    ~Result() { if (res) PQclear(res); }
    bool ok() const;
    int rows() const { return res ? PQntuples(res) : 0; }
    bool is_null(int row, int col) const { return PQgetisnull(res, row, col) != 0; }
    std::string get(int row, int col) const { return is_null(row, col) ? "" : PQgetvalue(res, row, col); }
    std::string sqlstate() const;
    std::string error() const;
};

Result exec(PGconn* conn, const std::string& sql, const std::vector<std::optional<std::string>>& params = {});

} // namespace vantry::db

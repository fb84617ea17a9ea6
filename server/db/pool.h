#pragma once
// A fixed set of libpq connections shared by the workers. A lease returns its connection on
// destruction; a connection left broken or inside a transaction is rolled back or replaced.
#include <libpq-fe.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "db/connection.h"

namespace vantry::db {

struct PoolOptions {
    std::string url;      // libpq URL or key=value string
    std::string password; // passed apart from the URL so it never shows in logs
    int size = 10;
    long statement_timeout_ms = 10000;
    std::chrono::milliseconds acquire_timeout{5000};
    // Connections one caller may hold at once, and as many more of its requests may wait for one;
    // 0: no share. A caller past both is refused at once, so one caller's slow requests leave the
    // rest of the pool (and the threads waiting on it) to everyone else.
    int per_caller = 0;
};

class Pool;

// Statements prepared on one pooled connection, by their text, so a repeated request is neither parsed
// nor planned again. Used by one lease at a time; bounded, past which statements simply run unnamed.
class StatementCache {
public:
    static constexpr std::size_t capacity = 256;

    // The prepared name for sql, or nullptr when it has not been prepared on this connection.
    const std::string* find(const std::string& sql) const;
    // A fresh name for sql, or nullptr when the cache is full; remember() once its prepare succeeded.
    std::optional<std::string> next_name() const;
    void remember(const std::string& sql, std::string name);
    bool full() const { return names_.size() >= capacity; }

    // Runs sql with text parameters: prepared (preparing it first when new) or unnamed when full. A
    // failed prepare is returned as the statement's error, as an unnamed run would have raised it.
    PGresult* exec(PGconn* conn, const std::string& sql, const std::vector<const char*>& params);

    // For pipelines, which cannot wait for a prepare: prepare() readies sql beforehand (false when
    // the server refuses it; a full cache leaves it to run unnamed), then send() queues it, prepared
    // when known, else unnamed. send() is false when libpq could not queue it.
    bool prepare(PGconn* conn, const std::string& sql);
    bool send(PGconn* conn, const std::string& sql, const std::vector<const char*>& params) const;

private:
    friend class Pool;
    std::unordered_map<std::string, std::string> names_;
    std::uint64_t generation_ = 0; // the pool's generation these were prepared in
};

class Lease {
public:
    Lease() = default;
    Lease(Pool* pool, PGconn* conn, StatementCache* statements, std::string caller = {})
        : pool_(pool), conn_(conn), statements_(statements), caller_(std::move(caller)) {}
    Lease(Lease&& o) noexcept : pool_(o.pool_), conn_(o.conn_), statements_(o.statements_), caller_(std::move(o.caller_)) {
        o.pool_ = nullptr;
        o.conn_ = nullptr;
        o.statements_ = nullptr;
    }
    Lease& operator=(Lease&& o) noexcept;
    ~Lease();
    PGconn* get() const { return conn_; }
    // Prepared statements of this connection; null for a lease that holds none.
    StatementCache* statements() const { return statements_; }
    explicit operator bool() const { return conn_ != nullptr; }

private:
    Pool* pool_ = nullptr;
    PGconn* conn_ = nullptr;
    StatementCache* statements_ = nullptr;
    std::string caller_; // whose share this connection counts in; empty for none
};

// Why acquire() gave an empty lease.
enum class AcquireRefusal { none, unavailable, caller_busy };

class Pool {
public:
    explicit Pool(PoolOptions options);
    ~Pool();
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    // Waits up to acquire_timeout for a free connection; an empty lease when none came or the
    // database cannot be reached.
    Lease acquire();
    // The same within caller's share (a user id or client address; empty: none): past it the request
    // waits in the caller's line, and is refused at once when that line is full too. why (when given)
    // says whether an empty lease is the caller's own share (caller_busy) or the pool (unavailable).
    Lease acquire(const std::string& caller, AcquireRefusal* why = nullptr);
    // A connection that is open and idle right now, else an empty lease at once (never connects);
    // with a caller (empty: none), only within its share and when none of its requests waits in line.
    Lease try_acquire(const std::string& caller);

    // Opens one connection now and throws with libpq's message when that fails (start-up check).
    void check();

    // After a schema change: statements prepared before it are dropped when their connection is next
    // leased, so none keeps a plan or result shape of the old schema.
    void forget_statements() { generation_.fetch_add(1); }

private:
    friend class Lease;
    void release(PGconn* conn, const std::string& caller); // takes the lease's connection back
    Connection connect();
    void finish(Connection conn);                            // closes it; with mutex_ held
    Lease lease(Connection conn, const std::string& caller); // with mutex_ held
    Connection take_idle();                                  // an open idle connection or null; with mutex_ held
    void forget_caller(const std::string& caller);           // with mutex_ held
    void refresh(Lease& lease);                              // drops statements of an older generation; without mutex_ held

    PoolOptions options_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<Connection> idle_;
    std::unordered_map<PGconn*, std::unique_ptr<StatementCache>> statements_;
    std::atomic<std::uint64_t> generation_{0};
    int open_ = 0;
    struct Share {
        int held = 0;
        int waiting = 0;
    };
    std::unordered_map<std::string, Share> shares_; // callers holding or waiting for a connection
};

// Opens one connection (for migrations and tools), for the caller to hold in a Connection. Throws
// std::runtime_error on failure.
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
    Result& operator=(Result&& o) noexcept {
        if (this != &o) {
            if (res) PQclear(res);
            res = o.res;
            o.res = nullptr;
        }
        return *this;
    }
    ~Result() {
        if (res) PQclear(res);
    }
    bool ok() const;
    int rows() const { return res ? PQntuples(res) : 0; }
    bool is_null(int row, int col) const { return PQgetisnull(res, row, col) != 0; }
    std::string get(int row, int col) const { return is_null(row, col) ? "" : PQgetvalue(res, row, col); }
    std::string sqlstate() const;
    std::string error() const;
};

Result exec(PGconn* conn, const std::string& sql, const std::vector<std::optional<std::string>>& params = {});

// Background work (mail, pushes, the schedule, settings written at start) reads and writes every
// user's rows through definer functions only, each step in a transaction of its own as the worker
// role, never as a request's role. Leases a connection, BEGINs, switches to vantry_worker, runs body
// and COMMITs when it returns true (rolls back otherwise, or when it throws). nullopt when no
// connection came or the set-up failed; else body's answer.
std::optional<bool> run_as_worker(Pool& pool, const std::function<bool(PGconn*)>& body);

// One statement that way (a setting the database's triggers read). Throws "<what> failed: <the
// database's message>" when it fails.
void run_as_worker(Pool& pool, const std::string& sql, const std::vector<std::optional<std::string>>& params,
                   const std::string& what);

} // namespace vantry::db

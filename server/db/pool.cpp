/*
 * Lends a bounded number of libpq connections to threads: acquire() waits on cv_ until the
 * caller's share and the pool both have room, then hands out an idle connection or opens one,
 * counting it in open_ before connecting. Each connection keeps a StatementCache in statements_,
 * stamped with the pool's generation and cleared lazily by refresh() after forget_statements(). A
 * Lease's destructor calls release(), which rolls back an open transaction, keeps or closes the
 * connection, lowers the caller's held count and wakes every waiter.
 */
#include "db/pool.h"

#include <stdexcept>

namespace vantry::db {

bool Result::ok() const {
    // Only command and row results count as success; COPY states, an empty query, any error or a
    // missing result give false.
    if (!res) return false;
    auto s = PQresultStatus(res);
    return s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK;
}

std::string Result::sqlstate() const {
    // A missing result reports a SQLSTATE in the 08 class, so callers testing the "08" prefix
    // treat it as the database being unreachable.
    if (!res) return "08006";
    const char* s = PQresultErrorField(res, PG_DIAG_SQLSTATE);
    return s ? s : "";
}

std::string Result::error() const {
    if (!res) return "no result";
    const char* s = PQresultErrorMessage(res);
    return s ? s : "";
}

Result exec(PGconn* conn, const std::string& sql, const std::vector<std::optional<std::string>>& params) {
    std::vector<const char*> values;
    values.reserve(params.size());
    // An empty optional becomes a null pointer, which libpq sends as SQL NULL; every value goes as
    // text and the server infers the types.
    for (const auto& p : params) values.push_back(p ? p->c_str() : nullptr);
    return Result(PQexecParams(conn, sql.c_str(), static_cast<int>(params.size()), nullptr, values.data(), nullptr, nullptr, 0));
}

std::string conninfo_with_password(const std::string& url, const std::string& password) {
    char* err = nullptr;
    PQconninfoOption* opts = PQconninfoParse(url.c_str(), &err);
    if (!opts) {
        std::string msg = err ? err : "out of memory";
        if (err) PQfreemem(err);
        throw std::runtime_error("cannot read the database address: " + msg);
    }
    // Backslash-escapes each backslash and single quote inside single quotes: O'Neil becomes
    // 'O\'Neil'.
    auto quote = [](const std::string& v) {
        std::string q = "'";
        for (char ch : v) {
            if (ch == '\\' || ch == '\'') q += '\\';
            q += ch;
        }
        return q + "'";
    };
    std::string out;
    for (auto* o = opts; o->keyword; ++o) {
        // Unset options are skipped, and the URL's own password is dropped only when a separate
        // one is given; with an empty password the URL's stays.
        if (!o->val || (!password.empty() && std::string(o->keyword) == "password")) continue;
        out += std::string(o->keyword) + "=" + quote(o->val) + " ";
    }
    PQconninfoFree(opts);
    if (!password.empty()) out += "password=" + quote(password) + " ";
    return out + "application_name='vantry-server'";
}

PGconn* connect_or_throw(const std::string& url, const std::string& password) {
    std::vector<const char*> keys = {"dbname", "application_name"};
    // With expand_dbname set to 1 below, url passed as dbname may be a URL or a key=value string;
    // the password goes as its own keyword and never enters url.
    std::vector<const char*> vals = {url.c_str(), "vantry-server"};
    if (!password.empty()) {
        keys.push_back("password");
        vals.push_back(password.c_str());
    }
    keys.push_back(nullptr);
    vals.push_back(nullptr);
    Connection c(PQconnectdbParams(keys.data(), vals.data(), 1));
    if (!c || PQstatus(c.get()) != CONNECTION_OK) {
        std::string msg = c ? PQerrorMessage(c.get()) : "out of memory";
        // The failed handle is closed before throwing, and trailing newlines and spaces are
        // trimmed from libpq's message.
        c.reset();
        while (!msg.empty() && (msg.back() == '\n' || msg.back() == ' ')) msg.pop_back();
        throw std::runtime_error("cannot connect to PostgreSQL: " + msg);
    }
    // Ownership passes to the caller.
    return c.release();
}

const std::string* StatementCache::find(const std::string& sql) const {
    auto it = names_.find(sql);
    return it == names_.end() ? nullptr : &it->second;
}

std::optional<std::string> StatementCache::next_name() const {
    if (full()) return std::nullopt;
    // Names count up from the cache's size, so the first is vantry_1; entries are only added until
    // refresh() clears them all, so remembered names stay distinct.
    return "vantry_" + std::to_string(names_.size() + 1);
}

void StatementCache::remember(const std::string& sql, std::string name) { names_.emplace(sql, std::move(name)); }

PGresult* StatementCache::exec(PGconn* conn, const std::string& sql, const std::vector<const char*>& params) {
    int n = static_cast<int>(params.size());
    if (const std::string* name = find(sql)) return PQexecPrepared(conn, name->c_str(), n, params.data(), nullptr, nullptr, 0);
    auto name = next_name();
    // A full cache runs the statement unnamed, parsed and planned each time.
    if (!name) return PQexecParams(conn, sql.c_str(), n, nullptr, params.data(), nullptr, nullptr, 0);
    PGresult* prepared = PQprepare(conn, name->c_str(), sql.c_str(), 0, nullptr);
    // The failed prepare is handed back for the caller to clear; nothing is remembered, so the
    // next call tries the same name again.
    if (PQresultStatus(prepared) != PGRES_COMMAND_OK) return prepared;
    PQclear(prepared);
    remember(sql, *name);
    return PQexecPrepared(conn, name->c_str(), n, params.data(), nullptr, nullptr, 0);
}

bool StatementCache::prepare(PGconn* conn, const std::string& sql) {
    if (find(sql)) return true;
    auto name = next_name();
    // A full cache is no refusal: send() will then run the statement unnamed.
    if (!name) return true;
    PGresult* prepared = PQprepare(conn, name->c_str(), sql.c_str(), 0, nullptr);
    bool good = PQresultStatus(prepared) == PGRES_COMMAND_OK;
    PQclear(prepared);
    if (good) remember(sql, *name);
    return good;
}

bool StatementCache::send(PGconn* conn, const std::string& sql, const std::vector<const char*>& params) const {
    int n = static_cast<int>(params.size());
    if (const std::string* name = find(sql))
        return PQsendQueryPrepared(conn, name->c_str(), n, params.data(), nullptr, nullptr, 0) == 1;
    return PQsendQueryParams(conn, sql.c_str(), n, nullptr, params.data(), nullptr, nullptr, 0) == 1;
}

Lease& Lease::operator=(Lease&& o) noexcept {
    if (this != &o) {
        // The connection this lease held goes back to the pool before the other lease's is taken
        // over.
        if (pool_ && conn_) pool_->release(conn_, caller_);
        pool_ = o.pool_;
        conn_ = o.conn_;
        statements_ = o.statements_;
        caller_ = std::move(o.caller_);
        o.pool_ = nullptr;
        o.conn_ = nullptr;
        o.statements_ = nullptr;
    }
    return *this;
}

Lease::~Lease() {
    if (pool_ && conn_) pool_->release(conn_, caller_);
}

Pool::Pool(PoolOptions options) : options_(std::move(options)) {}

Pool::~Pool() {
    std::lock_guard lock(mutex_);
    idle_.clear();
}

void Pool::finish(Connection conn) {
    statements_.erase(conn.get()); // a later connection may reuse the address
}

Lease Pool::lease(Connection conn, const std::string& caller) {
    // A cache is created on a connection's first lease, stamped with the current generation so
    // refresh() does not deallocate on a connection that prepared nothing.
    auto& cache = statements_[conn.get()];
    if (!cache) {
        cache = std::make_unique<StatementCache>();
        cache->generation_ = generation_.load();
    }
    return Lease(this, conn.release(), cache.get(), caller);
}

Connection Pool::connect() {
    Connection c(connect_or_throw(options_.url, options_.password));
    // is_local false makes both settings last for the whole session, across later transactions.
    auto r = exec(c.get(), "select set_config('statement_timeout', $1, false), set_config('search_path', 'public', false)",
                  {std::to_string(options_.statement_timeout_ms)});
    if (!r.ok()) throw std::runtime_error("cannot prepare a database connection");
    return c;
}

void Pool::check() {
    // The connection joins the idle list without a lease; release() lowers open_ only when it
    // drops it, so the increment after leaves the count right either way.
    release(connect().release(), {});
    std::lock_guard lock(mutex_);
    ++open_;
}

void Pool::refresh(Lease& out) {
    StatementCache* cache = out.statements();
    std::uint64_t now = generation_.load();
    // deallocate all removes every named statement on the server, so clearing names_ keeps the
    // cache in step and restarts numbering at vantry_1; it runs without the mutex because it is a
    // round trip.
    if (cache->generation_ != now) {
        // Outside any transaction, so this cannot fail for a reason of the request's own.
        PQclear(PQexec(out.get(), "deallocate all"));
        cache->names_.clear();
        cache->generation_ = now;
    }
}

Connection Pool::take_idle() {
    while (!idle_.empty()) {
        Connection c = std::move(idle_.back());
        idle_.pop_back();
        // A connection no longer OK is closed and stops counting toward open_.
        if (PQstatus(c.get()) == CONNECTION_OK) return c;
        finish(std::move(c));
        --open_;
        cv_.notify_all(); // a waiter may now open a fresh one
    }
    return nullptr;
}

void Pool::forget_caller(const std::string& caller) {
    auto it = shares_.find(caller);
    // An entry stays while anything is held or waiting, so shares_ holds only active callers.
    if (it != shares_.end() && it->second.held == 0 && it->second.waiting == 0) shares_.erase(it);
}

Lease Pool::try_acquire(const std::string& caller) {
    // Never waits or connects, so open_ is unchanged here; a share counts only with a positive
    // per_caller and a non-empty caller.
    bool shared = options_.per_caller > 0 && !caller.empty();
    Lease out;
    {
        std::lock_guard lock(mutex_);
        if (shared) {
            auto it = shares_.find(caller);
            // Its waiting requests come first.
            if (it != shares_.end() && (it->second.held >= options_.per_caller || it->second.waiting > 0)) return out;
        }
        if (Connection c = take_idle()) {
            out = lease(std::move(c), shared ? caller : std::string());
            if (shared) ++shares_[caller].held;
        }
    }
    if (out) refresh(out);
    return out;
}

Lease Pool::acquire() { return acquire(std::string()); }

Lease Pool::acquire(const std::string& caller, AcquireRefusal* why) {
    auto refuse = [why](AcquireRefusal r) {
        if (why) *why = r;
        return Lease{};
    };
    if (why) *why = AcquireRefusal::none;
    bool shared = options_.per_caller > 0 && !caller.empty();
    std::unique_lock lock(mutex_);
    Share* share = nullptr;
    if (shared) {
        share = &shares_[caller]; // elements keep their address while the map grows
        // Refused without waiting once both held and waiting reach per_caller: with per_caller 2,
        // two held and two waiting, the next request gets caller_busy at once.
        if (share->held >= options_.per_caller && share->waiting >= options_.per_caller)
            return refuse(AcquireRefusal::caller_busy);
        // Counted as waiting before the wait, so try_acquire() for this caller yields to it.
        ++share->waiting;
    }
    // Every wake-up rechecks: room in the caller's share, and an idle connection or fewer than
    // size open.
    bool ready = cv_.wait_for(lock, options_.acquire_timeout, [&] {
        return (!share || share->held < options_.per_caller) && (!idle_.empty() || open_ < options_.size);
    });
    if (share) --share->waiting;
    if (!ready) {
        // On timeout, caller_busy when the caller's own share is still full, else unavailable.
        bool busy = share && share->held >= options_.per_caller;
        if (share) forget_caller(caller);
        return refuse(busy ? AcquireRefusal::caller_busy : AcquireRefusal::unavailable);
    }
    // held rises before connecting, so the slot stays this request's while the lock is released.
    if (share) ++share->held;
    const std::string& owner = shared ? caller : std::string();
    Lease out;
    // take_idle() may close only broken connections and lower open_, leaving room for the new one
    // counted below.
    if (Connection c = take_idle()) out = lease(std::move(c), owner);
    if (out) {
        lock.unlock();
        refresh(out);
        return out;
    }
    // Counted before connecting so threads running meanwhile cannot open past size.
    ++open_;
    lock.unlock();
    try {
        Connection fresh = connect();
        // lease() touches statements_, so the mutex is taken again.
        std::lock_guard again(mutex_);
        return lease(std::move(fresh), owner);
    } catch (const std::exception&) {
        // Undoes both reservations and wakes waiters, one of which may now connect.
        std::lock_guard again(mutex_);
        --open_;
        if (share) {
            --share->held;
            forget_caller(caller);
        }
        cv_.notify_all();
        return refuse(AcquireRefusal::unavailable);
    }
}

void Pool::release(PGconn* leased, const std::string& caller) {
    Connection conn(leased);
    // Only an open connection out of pipeline mode is kept; one inside a transaction is kept only
    // when the rollback brings it back to idle.
    bool keep = PQstatus(leased) == CONNECTION_OK && PQpipelineStatus(leased) == PQ_PIPELINE_OFF;
    if (keep && PQtransactionStatus(leased) != PQTRANS_IDLE) {
        PQclear(PQexec(leased, "rollback"));
        keep = PQtransactionStatus(leased) == PQTRANS_IDLE;
    }
    std::lock_guard lock(mutex_);
    if (keep) {
        idle_.push_back(std::move(conn));
    } else {
        finish(std::move(conn));
        --open_;
    }
    // An empty caller means the lease counted in no share.
    if (!caller.empty()) {
        auto it = shares_.find(caller);
        if (it != shares_.end()) {
            --it->second.held;
            forget_caller(caller);
        }
    }
    // Waiters wait on different conditions (their own share), so each looks again.
    cv_.notify_all();
}

std::optional<bool> run_as_worker(Pool& pool, const std::function<bool(PGconn*)>& body) {
    auto lease = pool.acquire();
    if (!lease) return std::nullopt;
    PGconn* c = lease.get();
    if (!exec(c, "begin").ok()) return std::nullopt;
    // set local role lasts only until this transaction ends, so the connection goes back with its
    // login role.
    if (!exec(c, "set local role vantry_worker").ok()) {
        exec(c, "rollback");
        return std::nullopt;
    }
    bool done = false;
    try {
        done = body(c);
    } catch (...) {
        // Rolls back and rethrows; the lease's destructor returns the connection.
        exec(c, "rollback");
        throw;
    }
    if (!done) {
        exec(c, "rollback");
        return false;
    }
    // body's true becomes false when the commit itself fails.
    return exec(c, "commit").ok();
}

void run_as_worker(Pool& pool, const std::string& sql, const std::vector<std::optional<std::string>>& params,
                   const std::string& what) {
    // Kept when no connection came or set-up failed, since the body then never ran to replace it.
    std::string why = "the database cannot be reached";
    auto done = run_as_worker(pool, [&](PGconn* c) {
        auto r = exec(c, sql, params);
        if (!r.ok()) why = r.error();
        return r.ok();
    });
    if (!done || !*done) throw std::runtime_error(what + " failed: " + why);
}

} // namespace vantry::db

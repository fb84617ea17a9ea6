#include "db/pool.h"

#include <stdexcept>

namespace vantry::db {

bool Result::ok() const {
    if (!res) return false;
    auto s = PQresultStatus(res);
    return s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK;
}

std::string Result::sqlstate() const {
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
    for (const auto& p : params) values.push_back(p ? p->c_str() : nullptr);
    return Result(PQexecParams(conn, sql.c_str(), static_cast<int>(params.size()), nullptr, values.data(), nullptr,
                               nullptr, 0));
}

std::string conninfo_with_password(const std::string& url, const std::string& password) {
    char* err = nullptr;
    PQconninfoOption* opts = PQconninfoParse(url.c_str(), &err);
    if (!opts) {
        std::string msg = err ? err : "out of memory";
        if (err) PQfreemem(err);
        throw std::runtime_error("cannot read the database address: " + msg);
    }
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
        if (!o->val || (!password.empty() && std::string(o->keyword) == "password")) continue;
        out += std::string(o->keyword) + "=" + quote(o->val) + " ";
    }
    PQconninfoFree(opts);
    if (!password.empty()) out += "password=" + quote(password) + " ";
    return out + "application_name='vantry-server'";
}

PGconn* connect_or_throw(const std::string& url, const std::string& password) {
    std::vector<const char*> keys = {"dbname", "application_name"};
    std::vector<const char*> vals = {url.c_str(), "vantry-server"};
    if (!password.empty()) {
        keys.push_back("password");
        vals.push_back(password.c_str());
    }
    keys.push_back(nullptr);
    vals.push_back(nullptr);
    PGconn* c = PQconnectdbParams(keys.data(), vals.data(), 1);
    if (!c || PQstatus(c) != CONNECTION_OK) {
        std::string msg = c ? PQerrorMessage(c) : "out of memory";
        if (c) PQfinish(c);
        while (!msg.empty() && (msg.back() == '\n' || msg.back() == ' ')) msg.pop_back();
        throw std::runtime_error("cannot connect to PostgreSQL: " + msg);
    }
    return c;
}

Lease& Lease::operator=(Lease&& o) noexcept {
    if (this != &o) {
        if (pool_ && conn_) pool_->release(conn_);
        pool_ = o.pool_;
        conn_ = o.conn_;
        o.pool_ = nullptr;
        o.conn_ = nullptr;
    }
    return *this;
}

Lease::~Lease() {
    if (pool_ && conn_) pool_->release(conn_);
}

Pool::Pool(PoolOptions options) : options_(std::move(options)) {}

Pool::~Pool() {
    std::lock_guard lock(mutex_);
    for (auto* c : idle_) PQfinish(c);
}

PGconn* Pool::connect() {
    PGconn* c = connect_or_throw(options_.url, options_.password);
    auto r = exec(c, "select set_config('statement_timeout', $1, false), set_config('search_path', 'public', false)",
                  {std::to_string(options_.statement_timeout_ms)});
    if (!r.ok()) {
        PQfinish(c);
        throw std::runtime_error("cannot prepare a database connection");
    }
    return c;
}

void Pool::check() {
    PGconn* c = connect();
    release(c);
    std::lock_guard lock(mutex_);
    ++open_;
}

Lease Pool::acquire() {
    std::unique_lock lock(mutex_);
    if (!cv_.wait_for(lock, options_.acquire_timeout, [&] { return !idle_.empty() || open_ < options_.size; }))
        return {};
    if (!idle_.empty()) {
        PGconn* c = idle_.back();
        idle_.pop_back();
        if (PQstatus(c) == CONNECTION_OK) return Lease(this, c);
        PQfinish(c);
        --open_;
    }
    ++open_;
    lock.unlock();
    try {
        return Lease(this, connect());
    } catch (const std::exception&) {
        std::lock_guard again(mutex_);
        --open_;
        cv_.notify_one();
        return {};
    }
}

void Pool::release(PGconn* conn) {
    bool keep = PQstatus(conn) == CONNECTION_OK && PQpipelineStatus(conn) == PQ_PIPELINE_OFF;
    if (keep && PQtransactionStatus(conn) != PQTRANS_IDLE) {
        PQclear(PQexec(conn, "rollback"));
        keep = PQtransactionStatus(conn) == PQTRANS_IDLE;
    }
    std::lock_guard lock(mutex_);
    if (keep) {
        idle_.push_back(conn);
    } else {
        PQfinish(conn);
        --open_;
    }
    cv_.notify_one();
}

} // namespace vantry::db

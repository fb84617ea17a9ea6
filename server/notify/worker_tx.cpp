#include "notify/worker_tx.h"

namespace vantry::notify {

std::optional<bool> run_as_worker(db::Pool& pool, const std::function<bool(PGconn*)>& body) {
    auto lease = pool.acquire();
    if (!lease) return std::nullopt;
    PGconn* c = lease.get();
    if (!db::exec(c, "begin").ok()) return std::nullopt;
    if (!db::exec(c, "set local role vantry_worker").ok()) {
        db::exec(c, "rollback");
        return std::nullopt;
    }
    bool done = false;
    try {
        done = body(c);
    } catch (...) {
        db::exec(c, "rollback");
        throw;
    }
    if (!done) {
        db::exec(c, "rollback");
        return false;
    }
    return db::exec(c, "commit").ok();
}

} // namespace vantry::notify

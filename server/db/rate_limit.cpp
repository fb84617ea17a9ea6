/*
 * Asks database functions to take or return a hit for a kind and key within a window. take_rate
 * reads one integer, the seconds to wait, where 0 allows the hit; any failure leaves reached false
 * and is logged unless the result is missing or its SQLSTATE is in the 08 class.
 */
#include "db/rate_limit.h"

#include "core/log.h"
#include "db/pool.h"

namespace vantry::db {

RateVerdict take_rate(PGconn* c, const RateLimit& limit, const std::string& key) {
    auto r = exec(c, "select app_private.take_rate($1, $2, $3::int, $4::int)",
                  {limit.kind, key, std::to_string(limit.window_s), std::to_string(limit.max_hits)});
    RateVerdict v;
    if (!r.ok() || r.rows() != 1) {
        if (r.res && r.sqlstate().rfind("08", 0) != 0) core::log("vantry-server", "a rate check failed: ", r.error());
        return v;
    }
    v.reached = true;
    // A returned "12" gives allowed false and retry_after_s 12; "0" allows.
    v.retry_after_s = std::stoi(r.get(0, 0));
    v.allowed = v.retry_after_s == 0;
    return v;
}

void give_back_rate(PGconn* c, const RateLimit& limit, const std::string& key) {
    auto r = exec(c, "select app_private.give_back_rate($1, $2, $3::int)", {limit.kind, key, std::to_string(limit.window_s)});
    if (!r.ok() && r.res && r.sqlstate().rfind("08", 0) != 0)
        core::log("vantry-server", "giving back a rate hit failed: ", r.error());
}

} // namespace vantry::db

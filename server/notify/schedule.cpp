#include "db/pool.h"
#include "notify/schedule.h"

#include <ctime>
#include <cstdio>

namespace vantry::notify {

std::string utc_timestamp(std::chrono::system_clock::time_point t) {
    using namespace std::chrono;
    auto us = duration_cast<microseconds>(t.time_since_epoch()).count();
    auto secs = static_cast<std::time_t>(us / 1000000);
    auto frac = us % 1000000;
    if (frac < 0) {
        frac += 1000000;
        --secs;
    }
    std::tm tm{};
    gmtime_r(&secs, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%06lldZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<long long>(frac));
    return buf;
}

std::optional<int> run_schedule(db::Pool& pool, std::chrono::system_clock::time_point now, std::string* error) {
    int made = 0;
    auto ok = db::run_as_worker(pool, [&](PGconn* c) {
        auto r = db::exec(c, "select app_private.run_schedule($1::timestamptz)", {utc_timestamp(now)});
        if (!r.ok()) {
            if (error) *error = r.error();
            return false;
        }
        made = std::stoi(r.get(0, 0));
        return true;
    });
    if (!ok || !*ok) {
        if (error && error->empty()) *error = "no database connection";
        return std::nullopt;
    }
    return made;
}

} // namespace vantry::notify

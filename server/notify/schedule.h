#pragma once
// The timed notifications (daily quote, weekly recap) are worked out by app_private.run_schedule for
// the time it is given; this asks it with the time of an injected clock.
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "db/pool.h"

namespace vantry::notify {

using Clock = std::function<std::chrono::system_clock::time_point()>;

// The number of notifications made, or nullopt when the database could not be asked (error says why).
std::optional<int> run_schedule(db::Pool& pool, std::chrono::system_clock::time_point now, std::string* error = nullptr);

// An ISO 8601 UTC time stamp with microseconds, as PostgreSQL reads it.
std::string utc_timestamp(std::chrono::system_clock::time_point t);

} // namespace vantry::notify

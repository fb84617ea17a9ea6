#pragma once
// Background work (mail, pushes, the schedule) reads every user's rows through definer functions only:
// each step runs in a transaction of its own as the worker role, never as a request's role.
#include <libpq-fe.h>

#include <functional>
#include <optional>
#include <string>

#include "db/pool.h"

namespace vantry::notify {

// Leases a connection, BEGINs, switches to vantry_worker, runs body and COMMITs when it returns true
// (rolls back otherwise, or when it throws). nullopt when no connection came or the set-up failed;
// else body's answer.
std::optional<bool> run_as_worker(db::Pool& pool, const std::function<bool(PGconn*)>& body);

} // namespace vantry::notify

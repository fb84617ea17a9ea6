#pragma once
// Support tickets: the announcement route, and the support address the ticket mail goes to.
#include <string>

#include "api/api.h"
#include "db/pool.h"

namespace vantry::api {

// "/notify-support-ticket": the ticket's mail was queued with the ticket itself, so the route only
// checks its body and answers {"ok":true}; it sends nothing, so repeating or forging it does nothing.
Route notify_support_ticket_route();

// Writes the support address into the database, where the ticket trigger reads it. Run at start as the
// worker role; throws with the database's message when that fails.
void store_support_address(db::Pool& pool, const std::string& address);

} // namespace vantry::api

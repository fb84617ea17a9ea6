#pragma once
// "/notify-friend-request": the front end's word that a friend request was made or accepted. The
// notification itself was made with the request, in the same transaction; this route only checks that
// the caller is the sender ("requested") or the one who accepted ("accepted") and sends nothing.
#include "api/api.h"
#include "db/pool.h"

namespace vantry::api {

Route notify_friend_request_route(db::Pool& pool);

} // namespace vantry::api

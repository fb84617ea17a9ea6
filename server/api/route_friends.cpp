#include "api/route_friends.h"

#include "api/notice_route.h"

namespace vantry::api {

Route notify_friend_request_route(db::Pool& pool) {
    return notice_route(pool, {{{"requestId", {}}, {"kind", {"requested", "accepted"}}},
                               "select app_private.friend_request_notice_ok($1::uuid, $2)",
                               "No such friend request of yours"});
}

} // namespace vantry::api

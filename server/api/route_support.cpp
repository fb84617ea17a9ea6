#include "api/route_support.h"

#include <stdexcept>

namespace vantry::api {

Route notify_support_ticket_route() {
    return [](const Call& call) -> http::Response {
        auto subject = call.body.find("subject");
        if (subject == call.body.end() || !subject->is_string()) return error_reply(400, "The subject must be text");
        return json_reply(200, {{"ok", true}});
    };
}

void store_support_address(db::Pool& pool, const std::string& address) {
    db::run_as_worker(pool, "select app_private.set_support_address($1)", {address}, "storing the support address");
}

} // namespace vantry::api

#include "api/route_support.h"

#include <stdexcept>

namespace vantry::api {

Route notify_support_ticket_route() {
    return [](const Call& call) -> http::Response {
        auto subject = call.body.find("subject");
        if (subject == call.body.end() || !subject->is_string())
            return error_reply(400, "The subject must be text");
        return json_reply(200, {{"ok", true}});
    };
}

void store_support_address(db::Pool& pool, const std::string& address) {
    auto lease = pool.acquire();
    if (!lease) throw std::runtime_error("the database cannot be reached");
    PGconn* conn = lease.get();
    auto run = [&](const char* sql, std::vector<const char*> params = {}) {
        db::Result r(PQexecParams(conn, sql, static_cast<int>(params.size()), nullptr, params.data(), nullptr, nullptr, 0));
        if (!r.ok()) {
            std::string why = PQerrorMessage(conn);
            db::Result(PQexec(conn, "rollback"));
            throw std::runtime_error("storing the support address failed: " + why);
        }
    };
    run("begin");
    run("set local role vantry_worker");
    run("select app_private.set_support_address($1)", {address.c_str()});
    run("commit");
}

} // namespace vantry::api

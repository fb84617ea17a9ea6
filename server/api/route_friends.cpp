#include "api/route_friends.h"

#include <libpq-fe.h>

#include <memory>
#include <regex>

#include "db/request_tx.h"

namespace vantry::api {
namespace {

bool is_uuid(const std::string& text) {
    static const std::regex pattern("^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$");
    return std::regex_match(text, pattern);
}

const std::string check_sql = "select app_private.friend_request_notice_ok($1::uuid, $2)";

} // namespace

Route notify_friend_request_route(db::Pool& pool) {
    return [&pool](const Call& call) -> http::Response {
        auto request_id = call.body.find("requestId");
        if (request_id == call.body.end() || !request_id->is_string() || !is_uuid(request_id->get<std::string>()))
            return error_reply(400, "requestId must be the id of a friend request");
        auto kind = call.body.find("kind");
        if (kind == call.body.end() || !kind->is_string() ||
            (kind->get<std::string>() != "requested" && kind->get<std::string>() != "accepted"))
            return error_reply(400, "kind must be \"requested\" or \"accepted\"");
        std::string id = request_id->get<std::string>(), what = kind->get<std::string>();
        return db::run_in_request_tx(
            pool, call.caller,
            [&](db::RequestTx& tx) {
                std::unique_ptr<PGresult, decltype(&PQclear)> result(
                    tx.statements.exec(tx.conn, check_sql, {id.c_str(), what.c_str()}), &PQclear);
                if (PQresultStatus(result.get()) != PGRES_TUPLES_OK)
                    throw std::runtime_error(PQresultErrorMessage(result.get()));
                if (PQntuples(result.get()) != 1 || std::string(PQgetvalue(result.get(), 0, 0)) != "t")
                    return error_reply(404, "No such friend request of yours");
                return json_reply(200, {{"ok", true}});
            },
            [](const db::TxFailure& failure) { return error_reply(failure.status, failure.message); });
    };
}

} // namespace vantry::api

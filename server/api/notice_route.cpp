/*
 * Builds routes that check named body fields and then run one SQL query, as the caller, inside a
 * request transaction. The answer is {"ok": true} only when the query returns exactly one row
 * whose first value is "t"; otherwise it is a 404 with the check's message.
 */
#include "api/notice_route.h"

#include <libpq-fe.h>

#include <algorithm>
#include <memory>
#include <regex>
#include <stdexcept>

#include "db/request_tx.h"

namespace vantry::api {
namespace {

bool is_uuid(const std::string& text) {
    // The regex is compiled once and matches only the 8-4-4-4-12 hex form, in either case.
    static const std::regex pattern("^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$");
    return std::regex_match(text, pattern);
}

std::string refusal(const NoticeField& field) {
    if (field.any_text) return field.name + " must be text";
    // An empty allowed list means the field must be a row id (a uuid); a non-empty one means it
    // must be one of the listed words.
    if (field.allowed.empty()) return field.name + " must be a row id";
    std::string choices;
    for (const auto& a : field.allowed) choices += (choices.empty() ? "\"" : ", \"") + a + "\"";
    return field.name + " must be one of " + choices;
}

} // namespace

Route notice_route(db::Pool& pool, NoticeCheck check) {
    // The pool is captured by reference, so it must outlive the route; check is moved into the
    // closure.
    return [&pool, check = std::move(check)](const Call& call) -> http::Response {
        std::vector<std::string> values;
        for (const auto& field : check.fields) {
            auto it = call.body.find(field.name);
            bool ok = it != call.body.end() && it->is_string();
            if (ok) {
                const auto& text = it->get_ref<const std::string&>();
                ok = field.any_text ||
                     (field.allowed.empty() ? is_uuid(text)
                                            : std::find(field.allowed.begin(), field.allowed.end(), text) != field.allowed.end());
            }
            if (!ok) return error_reply(400, refusal(field));
            // Only checked fields become parameters, in field order, so the first becomes $1 in
            // check.sql.
            if (field.checked) values.push_back(it->get<std::string>());
        }
        return db::run_in_request_tx(
            pool, call.caller,
            [&](db::RequestTx& tx) {
                std::vector<const char*> params;
                for (const auto& v : values) params.push_back(v.c_str());
                // The unique_ptr clears the result on every exit, including the throw below.
                std::unique_ptr<PGresult, decltype(&PQclear)> result(tx.statements.exec(tx.conn, check.sql, params), &PQclear);
                if (PQresultStatus(result.get()) != PGRES_TUPLES_OK) throw std::runtime_error(PQresultErrorMessage(result.get()));
                // libpq returns booleans as text, so "t" is true; zero rows, several rows or false
                // all give 404.
                if (PQntuples(result.get()) != 1 || std::string(PQgetvalue(result.get(), 0, 0)) != "t")
                    return error_reply(404, check.not_found);
                return json_reply(200, {{"ok", true}});
            },
            [](const db::TxFailure& failure) { return error_reply(failure.status, failure.message); });
    };
}

} // namespace vantry::api

/*
 * Builds HTTP responses from errors and statement outcomes. Both error kinds go through one JSON
 * body of code, details, hint and message, with database errors given a status derived from their
 * SQLSTATE. render_response picks the status, Content-Range, Content-Type and body from the plan,
 * the statement shape and the outcome's row count and optional total.
 */
#include "rest/response.h"

#include <nlohmann/json.hpp>

namespace vantry::rest {
namespace {

using ordered = nlohmann::ordered_json;

const char* json_type = "application/json; charset=utf-8";
const char* object_type = "application/vnd.pgrst.object+json; charset=utf-8";

// A missing value becomes JSON null, so the details and hint keys are always present.
ordered optional_text(const std::optional<std::string>& s) { return s ? ordered(*s) : ordered(nullptr); }

http::Response json_error(int status, const std::string& code, const std::optional<std::string>& details,
                          const std::optional<std::string>& hint, const std::string& message) {
    ordered body;
    body["code"] = code;
    body["details"] = optional_text(details);
    body["hint"] = optional_text(hint);
    body["message"] = message;
    http::Response r;
    r.status = status;
    r.headers.emplace_back("Content-Type", json_type);
    // Invalid UTF-8 in a message is replaced rather than making dump throw, and ordered_json keeps
    // the keys in insertion order.
    r.body = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return r;
}

} // namespace

int status_for_sqlstate(std::string_view s, bool anonymous) {
    // Exact codes are checked before their two-character class, so "57014" gives 504 where the
    // rest of class 57 gives 503. An anonymous caller lacking privilege gets 401 instead of 403.
    if (s == "42501") return anonymous ? 401 : 403;
    if (s == "23505" || s == "23503" || s == "23P01") return 409;
    if (s == "42P01" || s == "42883") return 404;
    if (s == "25006") return 405;
    if (s == "57014") return 504;
    // Empty or one-character codes have no class and map to 500.
    if (s.size() < 2) return 500;
    std::string_view cls = s.substr(0, 2);
    if (cls == "08" || cls == "53" || cls == "57") return 503;
    if (cls == "28" || cls == "0L" || cls == "0P") return 403;
    if (cls == "40") return 409;
    if (cls == "25") return 500; // the transaction is in a state the caller should not have sent us
    if (cls == "58" || cls == "XX" || cls == "F0" || cls == "HV" || cls == "2D" || cls == "3B" || cls == "55" || cls == "39" ||
        cls == "38")
        return 500;
    return 400; // data, constraint, syntax and raised errors: the request's own fault
}

http::Response error_response(const ApiError& e) { return json_error(e.status, e.code, e.details, e.hint, e.what()); }

http::Response error_response(const PgError& e, bool anonymous) {
    return json_error(status_for_sqlstate(e.sqlstate, anonymous), e.sqlstate, e.details, e.hint, e.message);
}

http::Response render_response(const Plan& plan, Statement::Shape shape, Outcome out) {
    http::Response r;
    bool read = plan.action == Plan::Action::read;
    bool call = plan.action == Plan::Action::call;
    // The reply is a single object when the client asked for one, or for a call to a function
    // returning one composite value rather than a set.
    bool single = plan.single_object || (call && plan.function && !plan.function->returns_set &&
                                         plan.function->returns == Function::Returns::composite);

    if (shape == Statement::Shape::nothing) {
        r.status = call ? 204 : plan.action == Plan::Action::insert ? 201 : 204;
        if (plan.count) r.headers.emplace_back("Content-Range", "*/" + std::to_string(out.rows));
        return r;
    }
    if (shape == Statement::Shape::scalar) {
        r.status = 200;
        r.headers.emplace_back("Content-Type", json_type);
        // A scalar body is passed through unchanged. HEAD keeps the header but drops the body.
        if (!plan.head) r.body = std::move(out.body);
        return r;
    }

    // Checked only when rows come back. Zero or two rows give 406, with the row count in the
    // details.
    if (single && plan.representation && out.rows != 1)
        return json_error(406, "PGRST116", "The result contains " + std::to_string(out.rows) + " rows", std::nullopt,
                          "JSON object requested, multiple (or no) rows returned");

    if (read || call) {
        std::string total = out.total ? std::to_string(*out.total) : "*";
        // With offset 10, 5 rows and total 100 this gives "10-14/100", and the reply is partial,
        // so the status is 206. With no rows the range is "*". Without a total the status is
        // always 200, and a single object is never 206.
        std::string range =
            out.rows > 0 ? std::to_string(plan.offset) + "-" + std::to_string(plan.offset + out.rows - 1) : std::string("*");
        r.headers.emplace_back("Content-Range", range + "/" + total);
        bool partial = out.total && (plan.offset > 0 || plan.offset + out.rows < *out.total);
        r.status = partial && !single ? 206 : 200;
    } else {
        r.status = plan.action == Plan::Action::insert ? 201 : 200;
        if (plan.count) r.headers.emplace_back("Content-Range", "*/" + std::to_string(out.rows));
    }
    r.headers.emplace_back("Content-Type", single ? object_type : json_type);
    // A single object is the first row, or the literal null when there is none.
    if (!plan.head) r.body = single ? out.first.value_or("null") : std::move(out.body);
    return r;
}

} // namespace vantry::rest

#pragma once
// Response stage: what the statement gave (or the error it raised) turned into the HTTP answer the
// client library parses.
#include <optional>
#include <string>
#include <string_view>

#include "http/message.h"
#include "core/api_error.h"
#include "rest/plan.h"
#include "rest/sql.h"

namespace vantry::rest {

struct Outcome {
    std::optional<long long> total; // counted rows, when asked for
    long long rows = 0;             // rows in the page, or rows written
    std::string body;               // JSON array, or the scalar's JSON
    std::optional<std::string> first;
};

struct PgError {
    std::string sqlstate;
    std::string message;
    std::optional<std::string> details;
    std::optional<std::string> hint;
};

int status_for_sqlstate(std::string_view sqlstate, bool anonymous);
http::Response error_response(const ApiError& e);
http::Response error_response(const PgError& e, bool anonymous);
http::Response render_response(const Plan& plan, Statement::Shape shape, Outcome outcome);

} // namespace vantry::rest

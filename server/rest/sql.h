#pragma once
// Render stage: a plan turned into one SQL statement with bind parameters. Identifiers come from the
// schema cache and are quoted here; every value from the request is a parameter.
#include <string>
#include <string_view>
#include <vector>

#include "rest/plan.h"

namespace vantry::rest {

struct Statement {
    // rows:    one row (total, page_count, body, first, over): total is null unless counted
    // each:    one row per record (total, JSON text of the record, over), or one row (total, NULL, false)
    //          for none; the server joins them, so the database never builds one large value
    // scalar:  one row (JSON text of the result, over)
    // nothing: no rows; the command tag gives the rows written
    // over is true when the JSON would pass the plan's max_reply_bytes: the database then sends no
    // more of it (each: the records up to the one that passes it, that one without its JSON).
    enum class Shape { rows, each, scalar, nothing };
    Shape shape = Shape::rows;
    std::string sql;
    std::vector<std::string> params;
};

std::string quote_ident(std::string_view name);
std::string array_literal(const std::vector<std::string>& values);

Statement render(const Plan& plan);

} // namespace vantry::rest

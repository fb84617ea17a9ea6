#pragma once
// Render stage: a plan turned into one SQL statement with bind parameters. Identifiers come from the
// schema cache and are quoted here; every value from the request is a parameter.
#include <string>
#include <string_view>
#include <vector>

#include "rest/plan.h"

namespace vantry::rest {

struct Statement {
    // rows:    one row (total, page_count, body, first): total is null unless counted
    // each:    one row per record (total, JSON text of the record), or one row (total, NULL) for none;
    //          the server joins them, so the database never builds one large value
    // scalar:  one row, one column holding the JSON text of the result
    // nothing: no rows; the command tag gives the rows written
    enum class Shape { rows, each, scalar, nothing };
    Shape shape = Shape::rows;
    std::string sql;
    std::vector<std::string> params;
};

std::string quote_ident(std::string_view name);
std::string array_literal(const std::vector<std::string>& values);

Statement render(const Plan& plan);

} // namespace vantry::rest

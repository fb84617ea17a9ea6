#pragma once
// Parse stage: the HTTP request as the client's query builder writes it, turned into a request value.
// Nothing here knows the schema; names are still the client's text.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/api_error.h"
#include "core/filter.h"
#include "http/message.h"

namespace vantry::rest {

using core::ApiError;
using core::Condition;
using core::FilterExpr;
using core::max_logic_depth;
using core::parse_condition_list;
using core::parse_error;
using core::parse_filter;
using core::parse_logic;

using QueryParams = std::vector<std::pair<std::string, std::string>>;

// application/x-www-form-urlencoded: '+' is a space, %XX a byte. Throws ApiError on a broken escape.
QueryParams decode_query(std::string_view query);

struct SelectItem {
    enum class Kind { star, column, embed };
    Kind kind = Kind::column;
    std::string name; // column or relation
    std::optional<std::string> alias;
    std::vector<std::string> hints;   // what follows '!': "inner", "left" or a key / column name
    std::vector<SelectItem> children; // of an embed
};

// select=... ; whitespace outside double quotes is insignificant.
std::vector<SelectItem> parse_select(std::string_view text);

struct OrderTerm {
    std::string column;
    bool descending = false;
    std::optional<bool> nulls_first;
};
std::vector<OrderTerm> parse_order(std::string_view text);

// Comma-separated names, each optionally double-quoted (columns=, on_conflict=).
std::vector<std::string> parse_name_list(std::string_view text);

struct Prefer {
    enum class Return { unspecified, minimal, representation };
    Return ret = Return::unspecified;
    bool count = false;
    enum class Resolution { none, merge, ignore };
    Resolution resolution = Resolution::none;
    bool missing_default = false;
};
Prefer parse_prefer(std::string_view header);

// Options of one level of the result: the root ("") or an embedded resource by its name or alias.
struct Scope {
    std::vector<FilterExpr> filters;
    std::vector<OrderTerm> order;
    std::optional<long long> limit;
    std::optional<long long> offset;
};

struct ApiRequest {
    enum class Method { get, head, post, patch, del };
    Method method = Method::get;
    bool rpc = false;
    std::string target; // table or function name
    std::optional<std::vector<SelectItem>> select;
    std::map<std::string, Scope, std::less<>> scopes; // "" is the root
    // Parameters left for the planner: filters of the root, or arguments of a GET procedure call.
    QueryParams unclaimed;
    std::optional<std::vector<std::string>> columns;
    std::optional<std::vector<std::string>> on_conflict;
    Prefer prefer;
    bool single_object = false;
    std::string body;
};

ApiRequest parse_request(const http::Request& request);

} // namespace vantry::rest

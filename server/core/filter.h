#pragma once
// The filter grammar the REST layer and the change feeds share: conditions ("col", "op.value"), logic
// trees of them, and the comma lists they are written in. Names are still the client's text; errors
// are core::ApiError (400, PGRST100).
#include <string>
#include <string_view>
#include <vector>

namespace vantry::core {

struct Condition {
    std::string column;
    std::string op;                  // eq neq gt gte lt lte like ilike is in
    std::vector<std::string> values; // one value, or the members of in.(...)
};

struct FilterExpr {
    enum class Kind { condition, all, any };
    Kind kind = Kind::condition;
    bool negated = false;
    Condition condition;
    std::vector<FilterExpr> children;
};

// key=value of one filter parameter: "col", "eq.5" / "or", "(a.eq.1,b.gt.2)" / "not.or", "(...)".
FilterExpr parse_filter(std::string_view column, std::string_view value);
// "col=op.value[,col=op.value…]", as change-feed filters write conditions: joined by commas outside
// quotes and parentheses, each value may be double-quoted. The operators and values of parse_filter;
// throws ApiError like it.
std::vector<Condition> parse_condition_list(std::string_view text);
// Trees nest at most max_logic_depth levels, so a crafted query cannot exhaust the stack.
constexpr int max_logic_depth = 16;
FilterExpr parse_logic(bool conjunction, bool negated, std::string_view group, int depth = 0);

// The grammar's text pieces, which the other comma lists of a query (order=, columns=) use too.
std::string_view trim(std::string_view s);
// Splits at commas that are outside double quotes and parentheses.
std::vector<std::string_view> split_top_level(std::string_view s);
// "abc" -> abc with \" and \\ unescaped; anything else as it stands.
std::string unquote(std::string_view s);

} // namespace vantry::core

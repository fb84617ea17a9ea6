/*
 * Parses filter query text into Condition and FilterExpr trees. parse_filter either builds one
 * condition, which may be negated, or hands a parenthesised group to parse_logic. parse_logic
 * splits the group with split_top_level and parses each item through parse_logic_item, which
 * recurses with depth plus one for nested and(...)/or(...) groups. parse_condition_list sends each
 * col=op.value through the same parse_operation, and every syntax error is thrown as parse_error
 * with the offending text.
 */
#include "core/filter.h"

#include <algorithm>
#include <cctype>

#include "core/api_error.h"

namespace vantry::core {
namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// A function-local static, so the list is built once on first use and shared by every parse.
const std::vector<std::string_view>& operators() {
    static const std::vector<std::string_view> ops{"eq", "neq", "gt", "gte", "lt", "lte", "like", "ilike", "is", "in"};
    return ops;
}

// "op.value" (after any not.) of one condition.
Condition parse_operation(std::string_view column, std::string_view text, bool in_logic) {
    // The operator is the text before the first dot and the value is everything after it, so
    // "eq.1.5" gives op "eq" and value "1.5"; text with no dot is refused even when it names an
    // operator.
    auto dot = text.find('.');
    std::string op(dot == std::string_view::npos ? text : text.substr(0, dot));
    if (std::find(operators().begin(), operators().end(), op) == operators().end() || dot == std::string_view::npos)
        throw parse_error("unknown or unsupported filter operator", std::string(text));
    std::string_view value = text.substr(dot + 1);
    Condition c;
    c.column = std::string(column);
    c.op = op;
    if (op == "in") {
        if (value.size() < 2 || value.front() != '(' || value.back() != ')')
            throw parse_error("in. expects a parenthesised list", std::string(value));
        std::string_view inner = value.substr(1, value.size() - 2);
        // "in.()" leaves values empty. In "in.(1,"a,b")" the comma inside quotes is kept, giving
        // the members 1 and a,b.
        if (!trim(inner).empty())
            for (auto part : split_top_level(inner)) c.values.push_back(unquote(part));
    } else if (op == "is") {
        // Lowercased, so is.NULL and is.null both store "null".
        std::string v = lower(value);
        if (v != "null" && v != "true" && v != "false" && v != "unknown")
            throw parse_error("is. accepts null, true, false or unknown", std::string(value));
        c.values.push_back(v);
    } else {
        // Values are unquoted only in logic trees and condition lists; a top-level value such as
        // eq."x" keeps its quotes.
        c.values.push_back(in_logic ? unquote(value) : std::string(value));
    }
    return c;
}

FilterExpr parse_logic_item(std::string_view item, int depth) {
    item = trim(item);
    bool negated = false;
    std::string_view rest = item;
    if (rest.starts_with("not.")) {
        negated = true;
        rest.remove_prefix(4);
    }
    if (rest.starts_with("and(") || rest.starts_with("or(")) {
        bool conj = rest.starts_with("and(");
        // The substring starts at the opening parenthesis that parse_logic expects: "or(a.eq.1)"
        // without its first two characters is "(a.eq.1)".
        return parse_logic(conj, negated, rest.substr(conj ? 3 : 2), depth + 1);
    }
    auto dot = item.find('.');
    if (dot == std::string_view::npos || dot == 0) throw parse_error("malformed logic tree", std::string(item));
    std::string column = unquote(item.substr(0, dot));
    std::string_view op = item.substr(dot + 1);
    FilterExpr e;
    if (op.starts_with("not.")) {
        e.negated = true;
        op.remove_prefix(4);
    }
    e.condition = parse_operation(column, op, true);
    return e;
}

} // namespace

std::string_view trim(std::string_view s) {
    auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

std::vector<std::string_view> split_top_level(std::string_view s) {
    std::vector<std::string_view> parts;
    int depth = 0;
    bool quoted = false;
    std::size_t start = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (quoted) {
            // Inside quotes a backslash skips the next character, so \" does not end the quoted
            // text.
            if (c == '\\' && i + 1 < s.size())
                ++i;
            else if (c == '"')
                quoted = false;
        } else if (c == '"') {
            quoted = true;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            if (--depth < 0) throw parse_error("unbalanced parentheses", std::string(s));
        } else if (c == ',' && depth == 0) {
            parts.push_back(s.substr(start, i - start));
            start = i + 1;
        }
    }
    if (quoted) throw parse_error("unterminated double quote", std::string(s));
    if (depth != 0) throw parse_error("unbalanced parentheses", std::string(s));
    // The text after the last top-level comma is always added, so empty input yields one empty
    // part and "a,(b,c)" yields "a" and "(b,c)".
    parts.push_back(s.substr(start));
    return parts;
}

std::string unquote(std::string_view s) {
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"') {
        std::string out;
        for (std::size_t i = 1; i + 1 < s.size(); ++i) {
            // A backslash makes the next character literal unless that character is the closing
            // quote, so the quoted text a\"b becomes a"b.
            if (s[i] == '\\' && i + 2 < s.size()) ++i;
            out.push_back(s[i]);
        }
        return out;
    }
    return std::string(s);
}

FilterExpr parse_logic(bool conjunction, bool negated, std::string_view group, int depth) {
    // parse_filter starts at depth 0 and each nested group adds one, so a group at depth 16 is
    // refused.
    if (depth >= max_logic_depth) throw parse_error("logic trees nest too deeply");
    group = trim(group);
    if (group.size() < 2 || group.front() != '(' || group.back() != ')')
        throw parse_error("a logic tree must be parenthesised", std::string(group));
    FilterExpr e;
    e.kind = conjunction ? FilterExpr::Kind::all : FilterExpr::Kind::any;
    e.negated = negated;
    std::string_view inner = group.substr(1, group.size() - 2);
    if (trim(inner).empty()) throw parse_error("empty logic tree", std::string(group));
    for (auto part : split_top_level(inner)) e.children.push_back(parse_logic_item(part, depth));
    return e;
}

FilterExpr parse_filter(std::string_view column, std::string_view value) {
    // Only these four keys open a logic tree; their value must be the parenthesised group.
    if (column == "or" || column == "and" || column == "not.or" || column == "not.and") {
        bool negated = column.starts_with("not.");
        return parse_logic(column.ends_with("and"), negated, value);
    }
    FilterExpr e;
    std::string_view op = value;
    if (op.starts_with("not.")) {
        e.negated = true;
        op.remove_prefix(4);
    }
    e.condition = parse_operation(column, op, false);
    return e;
}

std::vector<Condition> parse_condition_list(std::string_view text) {
    std::vector<Condition> out;
    for (auto part : split_top_level(text)) {
        auto eq = part.find('=');
        if (eq == std::string_view::npos || eq == 0)
            throw parse_error("a condition must look like column=operator.value", std::string(part));
        // The column is the text before the first '='; "id=eq.5,tag=in.(a,b)" gives two
        // conditions.
        out.push_back(parse_operation(part.substr(0, eq), part.substr(eq + 1), true));
    }
    return out;
}

} // namespace vantry::core

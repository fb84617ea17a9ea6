#include "rest/request.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>

#include "rest/error.h"

namespace vantry::rest {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string form_decode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '+') {
            out.push_back(' ');
        } else if (c == '%') {
            int hi = i + 2 < s.size() ? hex_value(s[i + 1]) : -1;
            int lo = i + 2 < s.size() ? hex_value(s[i + 2]) : -1;
            if (hi < 0 || lo < 0) throw parse_error("malformed percent-encoding in the query string");
            out.push_back(static_cast<char>(hi * 16 + lo));
            i += 2;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// Splits at commas that are outside double quotes and parentheses.
std::vector<std::string_view> split_top_level(std::string_view s) {
    std::vector<std::string_view> parts;
    int depth = 0;
    bool quoted = false;
    std::size_t start = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (quoted) {
            if (c == '\\' && i + 1 < s.size()) ++i;
            else if (c == '"') quoted = false;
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
    parts.push_back(s.substr(start));
    return parts;
}

// "abc" -> abc with \" and \\ unescaped; anything else as it stands.
std::string unquote(std::string_view s) {
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"') {
        std::string out;
        for (std::size_t i = 1; i + 1 < s.size(); ++i) {
            if (s[i] == '\\' && i + 2 < s.size()) ++i;
            out.push_back(s[i]);
        }
        return out;
    }
    return std::string(s);
}

long long parse_count(std::string_view s, const char* what) {
    long long v = -1;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size() || v < 0)
        throw parse_error(std::string("\"") + what + "\" must be a non-negative whole number", std::string(s));
    return v;
}

const std::vector<std::string_view>& operators() {
    static const std::vector<std::string_view> ops{"eq", "neq", "gt", "gte", "lt", "lte", "like", "ilike", "is", "in"};
    return ops;
}

// "op.value" (after any not.) of one condition.
Condition parse_operation(std::string_view column, std::string_view text, bool in_logic) {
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
        if (!trim(inner).empty())
            for (auto part : split_top_level(inner)) c.values.push_back(unquote(part));
    } else if (op == "is") {
        std::string v = lower(value);
        if (v != "null" && v != "true" && v != "false" && v != "unknown")
            throw parse_error("is. accepts null, true, false or unknown", std::string(value));
        c.values.push_back(v);
    } else {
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

QueryParams decode_query(std::string_view query) {
    QueryParams out;
    std::size_t start = 0;
    while (start <= query.size()) {
        auto amp = query.find('&', start);
        std::string_view piece = query.substr(start, amp == std::string_view::npos ? std::string_view::npos : amp - start);
        if (!piece.empty()) {
            auto eq = piece.find('=');
            if (eq == std::string_view::npos) out.emplace_back(form_decode(piece), "");
            else out.emplace_back(form_decode(piece.substr(0, eq)), form_decode(piece.substr(eq + 1)));
        }
        if (amp == std::string_view::npos) break;
        start = amp + 1;
    }
    return out;
}

std::vector<SelectItem> parse_select(std::string_view text) {
    struct Parser {
        std::string_view s;
        std::size_t i = 0;
        int depth = 0;

        void skip() {
            while (i < s.size() && is_space(s[i])) ++i;
        }
        bool at(char c) {
            skip();
            return i < s.size() && s[i] == c;
        }
        std::string name() {
            skip();
            if (i < s.size() && s[i] == '"') {
                std::string out;
                ++i;
                while (i < s.size() && s[i] != '"') {
                    if (s[i] == '\\' && i + 1 < s.size()) ++i;
                    out.push_back(s[i++]);
                }
                if (i >= s.size()) throw parse_error("unterminated double quote in select", std::string(s));
                ++i;
                return out;
            }
            std::string out;
            while (i < s.size() && std::string_view(",():!\"").find(s[i]) == std::string_view::npos &&
                   !is_space(s[i]))
                out.push_back(s[i++]);
            if (out.empty()) throw parse_error("expected a name in select", std::string(s));
            return out;
        }
        SelectItem item() {
            SelectItem it;
            if (at('*')) {
                ++i;
                it.kind = SelectItem::Kind::star;
                return it;
            }
            skip();
            if (s.substr(i).starts_with("..."))
                throw parse_error("spread embedding is not supported", std::string(s));
            it.name = name();
            if (at(':')) {
                if (i + 1 < s.size() && s[i + 1] == ':')
                    throw parse_error("casts in select are not supported", std::string(s));
                ++i;
                it.alias = it.name;
                it.name = name();
                if (at(':')) throw parse_error("casts in select are not supported", std::string(s));
            }
            while (at('!')) {
                ++i;
                it.hints.push_back(name());
            }
            if (at('(')) {
                ++i;
                if (++depth > 1) throw parse_error("only one level of embedding is supported", std::string(s));
                it.kind = SelectItem::Kind::embed;
                if (!at(')')) it.children = list();
                if (!at(')')) throw parse_error("expected ')' in select", std::string(s));
                ++i;
                --depth;
            } else if (!it.hints.empty()) {
                throw parse_error("'!' applies only to an embedded resource", std::string(s));
            }
            return it;
        }
        std::vector<SelectItem> list() {
            std::vector<SelectItem> items{item()};
            while (at(',')) {
                ++i;
                items.push_back(item());
            }
            return items;
        }
    } p{text};
    if (trim(text).empty()) return {SelectItem{SelectItem::Kind::star, "", std::nullopt, {}, {}}};
    auto items = p.list();
    p.skip();
    if (p.i != text.size()) throw parse_error("unexpected text in select", std::string(text.substr(p.i)));
    return items;
}

FilterExpr parse_logic(bool conjunction, bool negated, std::string_view group, int depth) {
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
        if (eq == std::string_view::npos || eq == 0) throw parse_error("a condition must look like column=operator.value", std::string(part));
        out.push_back(parse_operation(part.substr(0, eq), part.substr(eq + 1), true));
    }
    return out;
}

std::vector<OrderTerm> parse_order(std::string_view text) {
    std::vector<OrderTerm> out;
    for (auto part : split_top_level(text)) {
        part = trim(part);
        if (part.empty()) throw parse_error("empty term in order", std::string(text));
        std::vector<std::string_view> pieces;
        std::size_t start = 0;
        while (true) {
            auto dot = part.find('.', start);
            pieces.push_back(part.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
            if (dot == std::string_view::npos) break;
            start = dot + 1;
        }
        OrderTerm t;
        t.column = unquote(pieces[0]);
        bool dir_seen = false, nulls_seen = false;
        for (std::size_t k = 1; k < pieces.size(); ++k) {
            auto p = pieces[k];
            if ((p == "asc" || p == "desc") && !dir_seen && !nulls_seen) {
                t.descending = p == "desc";
                dir_seen = true;
            } else if ((p == "nullsfirst" || p == "nullslast") && !nulls_seen) {
                t.nulls_first = p == "nullsfirst";
                nulls_seen = true;
            } else {
                throw parse_error("malformed order term", std::string(part));
            }
        }
        if (t.column.empty()) throw parse_error("malformed order term", std::string(part));
        out.push_back(std::move(t));
    }
    return out;
}

std::vector<std::string> parse_name_list(std::string_view text) {
    std::vector<std::string> out;
    for (auto part : split_top_level(text)) {
        auto name = unquote(trim(part));
        if (name.empty()) throw parse_error("empty name in list", std::string(text));
        out.push_back(std::move(name));
    }
    return out;
}

Prefer parse_prefer(std::string_view header) {
    Prefer p;
    std::size_t start = 0;
    while (start <= header.size()) {
        auto comma = header.find(',', start);
        auto token = lower(trim(header.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start)));
        if (token == "return=representation") p.ret = Prefer::Return::representation;
        else if (token == "return=minimal" || token == "return=headers-only") p.ret = Prefer::Return::minimal;
        else if (token == "count=exact" || token == "count=planned" || token == "count=estimated") p.count = true;
        else if (token == "resolution=merge-duplicates") p.resolution = Prefer::Resolution::merge;
        else if (token == "resolution=ignore-duplicates") p.resolution = Prefer::Resolution::ignore;
        else if (token == "missing=default") p.missing_default = true;
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return p;
}

ApiRequest parse_request(const http::Request& request) {
    ApiRequest r;
    const std::string method = request.method;
    if (method == "GET") r.method = ApiRequest::Method::get;
    else if (method == "HEAD") r.method = ApiRequest::Method::head;
    else if (method == "POST") r.method = ApiRequest::Method::post;
    else if (method == "PATCH") r.method = ApiRequest::Method::patch;
    else if (method == "DELETE") r.method = ApiRequest::Method::del;
    else throw ApiError(405, "PGRST117", "Unsupported HTTP method: " + method);

    std::string_view path = request.path;
    if (path.starts_with("/rpc/")) {
        r.rpc = true;
        path.remove_prefix(5);
        if (r.method == ApiRequest::Method::patch || r.method == ApiRequest::Method::del)
            throw ApiError(405, "PGRST101", "Only GET, HEAD and POST are allowed for procedures");
    } else if (path.starts_with("/")) {
        path.remove_prefix(1);
    }
    if (path.empty() || path.find('/') != std::string_view::npos)
        throw ApiError(404, "PGRST125", "Invalid path specified in request URL");
    r.target = std::string(path);

    bool reading = r.method == ApiRequest::Method::get || r.method == ApiRequest::Method::head;
    if (auto profile = request.header(reading ? "accept-profile" : "content-profile");
        profile && !trim(*profile).empty() && trim(*profile) != "public")
        throw ApiError(406, "PGRST106", "The schema must be one of the following: public");

    if (auto accept = request.header("accept")) {
        std::string a = lower(*accept);
        if (a.find("application/vnd.pgrst.object") != std::string::npos) r.single_object = true;
        else if (!trim(a).empty() && a.find("json") == std::string::npos && a.find("*/*") == std::string::npos)
            throw ApiError(406, "PGRST107", "None of these media types are available: " + *accept);
    }
    if (auto prefer = request.header("prefer")) r.prefer = parse_prefer(*prefer);

    r.scopes[""];
    for (auto& [key, value] : decode_query(request.query)) {
        std::string_view k = key;
        std::string scope;
        std::string_view leaf = k;
        if (auto dot = k.rfind('.'); dot != std::string_view::npos && k != "not.or" && k != "not.and") {
            std::string_view tail = k.substr(dot + 1);
            std::string_view head = k.substr(0, dot);
            if (head.ends_with(".not")) head.remove_suffix(4), tail = k.substr(head.size() + 1);
            scope = std::string(head);
            leaf = tail;
        }
        if (scope.empty() && k == "select") {
            r.select = parse_select(value);
        } else if (scope.empty() && k == "columns") {
            r.columns = parse_name_list(value);
        } else if (scope.empty() && k == "on_conflict") {
            r.on_conflict = parse_name_list(value);
        } else if (leaf == "order") {
            r.scopes[scope].order = parse_order(value);
        } else if (leaf == "limit") {
            r.scopes[scope].limit = parse_count(value, "limit");
        } else if (leaf == "offset") {
            r.scopes[scope].offset = parse_count(value, "offset");
        } else if (scope.empty()) {
            r.unclaimed.emplace_back(key, value);
        } else {
            r.scopes[scope].filters.push_back(parse_filter(leaf, value));
        }
    }

    if (auto range = request.header("range"); range && reading) {
        std::string_view v = trim(*range);
        if (v.starts_with("items=")) v.remove_prefix(6);
        auto dash = v.find('-');
        if (dash == std::string_view::npos) throw ApiError(416, "PGRST103", "Requested range not satisfiable");
        long long from = parse_count(v.substr(0, dash), "range");
        auto& root = r.scopes[""];
        if (!root.offset) root.offset = from;
        if (dash + 1 < v.size()) {
            long long to = parse_count(v.substr(dash + 1), "range");
            if (to < from) throw ApiError(416, "PGRST103", "Requested range not satisfiable");
            // 0-9223372036854775807 is a valid range whose length does not fit; the planner caps it anyway.
            if (!root.limit) root.limit = std::min(to - from, std::numeric_limits<long long>::max() - 1) + 1;
        }
    }
    r.body = request.body;
    return r;
}

} // namespace vantry::rest

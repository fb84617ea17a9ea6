/*
 * Turns one HTTP request into an ApiRequest without consulting the schema. The method and path are
 * checked first, then the profile, Accept and Prefer headers, then every query parameter in order.
 * Parameters are sorted into root-only options, per-scope options (order, limit and offset for the
 * root or an embed), filters of an embedded scope, and the unclaimed root parameters kept raw for
 * the planner. The Range header is read last and only fills a root offset or limit the query
 * string left unset. Malformed input throws ApiError.
 */
#include "rest/request.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>

#include "core/api_error.h"
#include "core/filter.h"

namespace vantry::rest {
namespace {

using core::parse_error;
using core::split_top_level;
using core::trim;
using core::unquote;

// Only these four ASCII characters count, whatever the locale.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string lower(std::string_view s) {
    std::string out(s);
    // The cast to unsigned char keeps bytes above 0x7F from reaching std::tolower as negative
    // values, which would be undefined.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Splitting on '&' and '=' happens before this runs, so an escaped %26 or %3D comes out as a
// literal character inside a key or value.
std::string form_decode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '+') {
            out.push_back(' ');
        } else if (c == '%') {
            // Both digits must exist and be hex. For "a%2Fb", at i=1 hi=2 and lo=15 give byte 47
            // ('/'), and i moves to 3 so the loop resumes at 'b'.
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

long long parse_count(std::string_view s, const char* what) {
    long long v = -1;
    // from_chars takes no leading '+' or whitespace, fails on an empty string, and reports
    // out-of-range on overflow; each of these is rejected like trailing text or a negative value.
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size() || v < 0)
        throw parse_error(std::string("\"") + what + "\" must be a non-negative whole number", std::string(s));
    return v;
}

} // namespace

QueryParams decode_query(std::string_view query) {
    QueryParams out;
    std::size_t start = 0;
    // Using <= lets a piece after a final '&' be seen. Empty pieces, as in "a=1&&b=2", are
    // dropped. A key without '=' gets an empty value, and duplicate keys are all kept in order.
    while (start <= query.size()) {
        auto amp = query.find('&', start);
        std::string_view piece = query.substr(start, amp == std::string_view::npos ? std::string_view::npos : amp - start);
        if (!piece.empty()) {
            auto eq = piece.find('=');
            if (eq == std::string_view::npos)
                out.emplace_back(form_decode(piece), "");
            else
                out.emplace_back(form_decode(piece.substr(0, eq)), form_decode(piece.substr(eq + 1)));
        }
        if (amp == std::string_view::npos) break;
        start = amp + 1;
    }
    return out;
}

// A recursive-descent parser over the select text. Here i is the cursor and depth counts open
// embeds.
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
            // Inside double quotes a backslash takes the next character literally, so \" does not
            // end the name.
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
            // Unquoted names end at whitespace or any of , ( ) : ! ". Dots are allowed, which is
            // why spread syntax is caught before name() is called.
            while (i < s.size() && std::string_view(",():!\"").find(s[i]) == std::string_view::npos && !is_space(s[i]))
                out.push_back(s[i++]);
            if (out.empty()) throw parse_error("expected a name in select", std::string(s));
            return out;
        }
        SelectItem item() {
            SelectItem it;
            // A star takes no alias, hints or children. Text after it, as in "*x", fails later at
            // the comma or end check.
            if (at('*')) {
                ++i;
                it.kind = SelectItem::Kind::star;
                return it;
            }
            skip();
            if (s.substr(i).starts_with("...")) throw parse_error("spread embedding is not supported", std::string(s));
            it.name = name();
            // In alias:name the first name read becomes the alias. "a::int" is a cast, and so is
            // "a:b::int", caught by the second check.
            if (at(':')) {
                if (i + 1 < s.size() && s[i + 1] == ':') throw parse_error("casts in select are not supported", std::string(s));
                ++i;
                it.alias = it.name;
                it.name = name();
                if (at(':')) throw parse_error("casts in select are not supported", std::string(s));
            }
            // Several hints may follow a name, e.g. rel!inner!fk(...), and each is collected in
            // order.
            while (at('!')) {
                ++i;
                it.hints.push_back(name());
            }
            if (at('(')) {
                ++i;
                // An embed inside an embed throws here. depth is lowered again once the ')' is
                // consumed.
                if (++depth > 1) throw parse_error("only one level of embedding is supported", std::string(s));
                it.kind = SelectItem::Kind::embed;
                // "rel()" is accepted as an embed with no children.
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
    // A blank select means a single star item. The parser is never run for it.
    if (trim(text).empty()) return {SelectItem{SelectItem::Kind::star, "", std::nullopt, {}, {}}};
    auto items = p.list();
    p.skip();
    // Anything left after the last item, e.g. "a)", is an error.
    if (p.i != text.size()) throw parse_error("unexpected text in select", std::string(text.substr(p.i)));
    return items;
}

// Each term is split on '.' into a column name followed by modifiers. The direction must come
// before the nulls placement and each may appear only once. "name.desc.nullslast" parses, while
// "name.nullsfirst.desc" and "name.asc.asc" throw. Modifiers are case-sensitive.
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
        // Rejects a term with no column, such as ".desc".
        if (t.column.empty()) throw parse_error("malformed order term", std::string(part));
        out.push_back(std::move(t));
    }
    return out;
}

std::vector<std::string> parse_name_list(std::string_view text) {
    std::vector<std::string> out;
    for (auto part : split_top_level(text)) {
        // Each name is trimmed and then unquoted, so "a,,b" and a blank quoted name both throw.
        auto name = unquote(trim(part));
        if (name.empty()) throw parse_error("empty name in list", std::string(text));
        out.push_back(std::move(name));
    }
    return out;
}

// Tokens are trimmed, lowercased and matched exactly, so "return = minimal" with spaces inside is
// not recognised. Unknown tokens are ignored. A later return or resolution token overrides an
// earlier one, and every count variant just sets count.
Prefer parse_prefer(std::string_view header) {
    Prefer p;
    std::size_t start = 0;
    while (start <= header.size()) {
        auto comma = header.find(',', start);
        auto token = lower(trim(header.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start)));
        if (token == "return=representation")
            p.ret = Prefer::Return::representation;
        else if (token == "return=minimal" || token == "return=headers-only")
            p.ret = Prefer::Return::minimal;
        else if (token == "count=exact" || token == "count=planned" || token == "count=estimated")
            p.count = true;
        else if (token == "resolution=merge-duplicates")
            p.resolution = Prefer::Resolution::merge;
        else if (token == "resolution=ignore-duplicates")
            p.resolution = Prefer::Resolution::ignore;
        else if (token == "missing=default")
            p.missing_default = true;
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return p;
}

ApiRequest parse_request(const http::Request& request) {
    ApiRequest r;
    const std::string method = request.method;
    // Method names are matched case-sensitively. Any other method gets 405.
    if (method == "GET")
        r.method = ApiRequest::Method::get;
    else if (method == "HEAD")
        r.method = ApiRequest::Method::head;
    else if (method == "POST")
        r.method = ApiRequest::Method::post;
    else if (method == "PATCH")
        r.method = ApiRequest::Method::patch;
    else if (method == "DELETE")
        r.method = ApiRequest::Method::del;
    else
        throw ApiError(405, "PGRST117", "Unsupported HTTP method: " + method);

    std::string_view path = request.path;
    // After "/rpc/" is stripped, only GET, HEAD and POST may call a procedure.
    if (path.starts_with("/rpc/")) {
        r.rpc = true;
        path.remove_prefix(5);
        if (r.method == ApiRequest::Method::patch || r.method == ApiRequest::Method::del)
            throw ApiError(405, "PGRST101", "Only GET, HEAD and POST are allowed for procedures");
    } else if (path.starts_with("/")) {
        path.remove_prefix(1);
    }
    // The target must be one non-empty segment, so "/", "/rpc/" and "/a/b" all give 404. A path
    // without a leading '/' is taken as it stands.
    if (path.empty() || path.find('/') != std::string_view::npos)
        throw ApiError(404, "PGRST125", "Invalid path specified in request URL");
    r.target = std::string(path);

    bool reading = r.method == ApiRequest::Method::get || r.method == ApiRequest::Method::head;
    // GET and HEAD are checked against Accept-Profile and other methods against Content-Profile.
    // Only a blank value or "public" passes.
    if (auto profile = request.header(reading ? "accept-profile" : "content-profile");
        profile && !trim(*profile).empty() && trim(*profile) != "public")
        throw ApiError(406, "PGRST106", "The schema must be one of the following: public");

    if (auto accept = request.header("accept")) {
        std::string a = lower(*accept);
        if (a.find("application/vnd.pgrst.object") != std::string::npos)
            r.single_object = true;
        else if (!trim(a).empty() && a.find("json") == std::string::npos && a.find("*/*") == std::string::npos)
            throw ApiError(406, "PGRST107", "None of these media types are available: " + *accept);
    }
    if (auto prefer = request.header("prefer")) r.prefer = parse_prefer(*prefer);

    // Creates the root scope so it exists even when the query has no root options.
    r.scopes[""];
    for (auto& [key, value] : decode_query(request.query)) {
        std::string_view k = key;
        std::string scope;
        std::string_view leaf = k;
        // The key splits at its last dot into scope and leaf, e.g. "items.order" gives scope
        // "items" and leaf "order". Bare "not.or" and "not.and" stay whole root keys. For
        // "items.not.or" the ".not" moves to the leaf, giving scope "items" and leaf "not.or".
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

    // Range counts only for GET and HEAD, and the "items=" prefix is optional. "0-9" gives offset
    // 0 and limit 10, while "5-" sets only the offset. An offset or limit from the query string
    // takes precedence. A missing dash or an end before the start gives 416, but "-5" fails in
    // parse_count with a parse error.
    if (auto range = request.header("range"); range && reading) {
        std::string_view v = trim(*range);
        if (v.starts_with("items=")) v.remove_prefix(6);
        auto dash = v.find('-');
        if (dash == std::string_view::npos) throw ApiError(416, "PGRST103", "Requested range not satisfiable");
        long long from = parse_count(v.substr(0, dash), "range");
        auto& root = r.scopes[""];
        if (!root.offset) root.offset = from;
        // The limit is end minus start plus one. The std::min keeps that +1 from overflowing when
        // the end is the largest long long.
        if (dash + 1 < v.size()) {
            long long to = parse_count(v.substr(dash + 1), "range");
            if (to < from) throw ApiError(416, "PGRST103", "Requested range not satisfiable");
            // 0-9223372036854775807 is a valid range whose length does not fit; the planner caps it anyway.
            if (!root.limit) root.limit = std::min(to - from, std::numeric_limits<long long>::max() - 1) + 1;
        }
    }
    // The body is kept as raw text; nothing here parses it.
    r.body = request.body;
    return r;
}

} // namespace vantry::rest

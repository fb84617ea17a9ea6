// The parse stage on the query strings and headers the client library writes.
#include <gtest/gtest.h>

#include <limits>

#include "core/api_error.h"
#include "rest/request.h"

namespace vantry::rest {
namespace {

// '+' decodes to a space, %XX sequences decode to bytes (a multibyte UTF-8 character included), a
// key without '=' gets an empty value, and the empty pair between "&&" is dropped, which leaves 5
// pairs.
TEST(DecodeQuery, FormEncoding) {
    auto q = decode_query("a=neq.x+y&e=eq.a%2Bb%40x.com&n=eq.Zo%C3%AB+%26+co&flag&&empty=");
    ASSERT_EQ(q.size(), 5u);
    EXPECT_EQ(q[0], (std::pair<std::string, std::string>{"a", "neq.x y"}));
    EXPECT_EQ(q[1].second, "eq.a+b@x.com");
    EXPECT_EQ(q[2].second, "eq.Zo\xC3\xAB & co");
    EXPECT_EQ(q[3], (std::pair<std::string, std::string>{"flag", ""}));
    EXPECT_EQ(q[4], (std::pair<std::string, std::string>{"empty", ""}));
    // Each input has a '%' that is not followed by two hex digits, whether at the end, one digit
    // short, or with a non-hex digit, and each must throw ApiError.
    for (const char* bad : {"a=%", "a=%4", "a=%G0", "a=b%2"}) EXPECT_THROW(decode_query(bad), ApiError) << bad;
}

TEST(ParseSelect, ClientShapes) {
    // Spaces after commas are ignored, a quoted name keeps its inner space, and alias:table(cols)
    // becomes an embed whose alias, table and child columns are kept apart.
    auto items = parse_select("id, a,b,\"quoted col\",author:profiles(name)");
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[3].name, "quoted col");
    EXPECT_EQ(items[4].kind, SelectItem::Kind::embed);
    EXPECT_EQ(items[4].alias, "author");
    EXPECT_EQ(items[4].name, "profiles");
    EXPECT_EQ(items[4].children[0].name, "name");

    // "!inner" after the table name is kept as a hint, and the leading * becomes a star item.
    auto inner = parse_select("*,author:profiles!inner(id,name)");
    EXPECT_EQ(inner[0].kind, SelectItem::Kind::star);
    EXPECT_EQ(inner[1].hints, std::vector<std::string>{"inner"});
    EXPECT_EQ(parse_select("group_id, groups(name, created_by)")[1].children.size(), 2u);
    // An empty select is read as all columns, the same as "*".
    EXPECT_EQ(parse_select("")[0].kind, SelectItem::Kind::star);
    // Empty parentheses give an embed with no children rather than an error.
    EXPECT_TRUE(parse_select("t()")[0].children.empty());

    // Refused: a cast, an embed inside an embed, an unclosed quote, a stray parenthesis, an empty
    // item at either end, a hint on a plain column, a spread, a space inside a name, and an alias
    // with no name.
    for (const char* bad : {"a::text", "a(b(c))", "\"open", "a)", "a,", ",a", "a!inner", "...t(a)", "a b", "x:"})
        EXPECT_THROW(parse_select(bad), ApiError) << bad;
}

TEST(ParseFilter, OperatorsValuesAndTrees) {
    // In each case the text before the first dot is the operator, and the rest is taken whole,
    // dots and all, as "like.a.b.c" shows. A "not." prefix sets negated, is-values come out
    // lowercased, and in-lists honour quotes, so commas and parentheses inside quotes stay in one
    // item.
    struct Case {
        const char* column;
        const char* value;
        const char* op;
        std::vector<std::string> values;
        bool negated;
    } cases[] = {
        {"a", "eq.x y", "eq", {"x y"}, false},
        {"a", "eq.", "eq", {""}, false},
        {"a", "eq.\"quoted\"", "eq", {"\"quoted\""}, false}, // outside a tree a value stands as sent
        {"b", "gte.2024-05-01T12:00:00+00:00", "gte", {"2024-05-01T12:00:00+00:00"}, false},
        {"deleted_at", "not.is.null", "is", {"null"}, true},
        {"d", "is.TRUE", "is", {"true"}, false},
        {"a", "in.(x,\"y,z\",\"q(1)\")", "in", {"x", "y,z", "q(1)"}, false},
        {"a", "in.()", "in", {}, false},
        {"a", "ilike.%Hello World%", "ilike", {"%Hello World%"}, false},
        {"a", "like.a.b.c", "like", {"a.b.c"}, false},
    };
    for (const auto& c : cases) {
        auto f = parse_filter(c.column, c.value);
        EXPECT_EQ(f.kind, FilterExpr::Kind::condition) << c.value;
        EXPECT_EQ(f.condition.op, c.op) << c.value;
        EXPECT_EQ(f.condition.values, c.values) << c.value;
        EXPECT_EQ(f.negated, c.negated) << c.value;
    }

    // Inside a tree each child names its column first and children split at top-level commas only.
    // "not." negates a single child, a nested and(...) becomes an all node, and the quoted "p,q"
    // is one value with its quotes removed, unlike a value outside a tree.
    auto tree = parse_filter("or", "(a.eq.x,b.not.gt.2,and(c.in.(1,2),d.eq.\"p,q\"))");
    ASSERT_EQ(tree.kind, FilterExpr::Kind::any);
    ASSERT_EQ(tree.children.size(), 3u);
    EXPECT_TRUE(tree.children[1].negated);
    EXPECT_EQ(tree.children[2].kind, FilterExpr::Kind::all);
    EXPECT_EQ(tree.children[2].children[0].condition.values, (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(tree.children[2].children[1].condition.values, (std::vector<std::string>{"p,q"}));
    // A "not." on the key negates the whole tree, separately from the not.or child inside it.
    auto negated = parse_filter("not.and", "(a.eq.1,not.or(b.eq.2,c.eq.3))");
    EXPECT_TRUE(negated.negated);
    EXPECT_TRUE(negated.children[1].negated);
    EXPECT_EQ(negated.children[1].kind, FilterExpr::Kind::any);

    // Refused: no operator, an unknown operator, an in-list without parentheses, is with an
    // unknown value, a tree without parentheses, an empty tree, an unclosed tree, a child with no
    // operator, an unclosed quote, cs, and not followed by no operator.
    for (auto [col, value] : std::vector<std::pair<const char*, const char*>>{{"a", "5"},
                                                                              {"a", "equals.5"},
                                                                              {"a", "in.1,2"},
                                                                              {"a", "is.maybe"},
                                                                              {"or", "a.eq.1"},
                                                                              {"or", "()"},
                                                                              {"or", "(a.eq.1"},
                                                                              {"or", "(a)"},
                                                                              {"or", "(a.eq.\"x)"},
                                                                              {"a", "cs.{1}"},
                                                                              {"a", "not.5"}})
        EXPECT_THROW(parse_filter(col, value), ApiError) << col << "=" << value;
}

TEST(ParseFilter, DeepTreesAreRefusedNotRecursedInto) {
    // nest(n) wraps one condition in n levels of "and(" inside the outer parentheses, so the depth
    // of the result grows one for one with n.
    auto nest = [](int levels) {
        std::string s;
        for (int i = 0; i < levels; ++i) s += "and(";
        s += "a.eq.1";
        for (int i = 0; i < levels; ++i) s += ")";
        return "(" + s + ")";
    };
    EXPECT_NO_THROW(parse_filter("or", nest(max_logic_depth - 1)));
    // The limit sits exactly at max_logic_depth: one level below it is accepted. 200000 levels
    // must also end in an ApiError rather than exhaust the stack.
    EXPECT_THROW(parse_filter("or", nest(max_logic_depth)), ApiError);
    EXPECT_THROW(parse_filter("or", nest(200000)), ApiError);
}

TEST(ParseOrder, Terms) {
    // Direction and nulls placement may each appear alone or together, with direction first.
    // nulls_first is optional, so "plain" leaves it unset.
    auto terms = parse_order("created_at.desc,id.asc,name.nullsfirst,due.desc.nullslast,plain");
    ASSERT_EQ(terms.size(), 5u);
    EXPECT_TRUE(terms[0].descending);
    EXPECT_FALSE(terms[1].descending);
    EXPECT_EQ(terms[2].nulls_first, true);
    EXPECT_TRUE(terms[3].descending);
    EXPECT_EQ(terms[3].nulls_first, false);
    EXPECT_FALSE(terms[4].nulls_first.has_value());
    // Refused: an empty string, a trailing comma, an unknown modifier, two directions, nulls
    // placement before direction, and a term with no column.
    for (const char* bad : {"", "a,", "a.up", "a.asc.desc", "a.nullslast.asc", ".asc"})
        EXPECT_THROW(parse_order(bad), ApiError) << bad;
}

TEST(ParseRequest, HeadersAndScopes) {
    http::Request req;
    req.method = "DELETE";
    req.path = "/messages";
    // Keys prefixed with "profiles." give the embedded profiles its own filter, order, limit and
    // logic tree, and %28/%29 decode to the tree's parentheses. columns and on_conflict are comma
    // lists whose quotes are stripped.
    req.query = "id=eq.1&select=*&profiles.name=eq.x&profiles.order=name.asc&profiles.limit=5&profiles.or=%28a.eq.1%29"
                "&columns=%22body%22%2C%22extra%22&on_conflict=conversation_id%2Cuser_id";
    req.headers = {{"prefer", "count=exact, return=representation, resolution=ignore-duplicates, missing=default"},
                   {"accept", "application/vnd.pgrst.object+json"},
                   {"content-profile", "public"}};
    auto r = parse_request(req);
    EXPECT_EQ(r.method, ApiRequest::Method::del);
    EXPECT_EQ(r.target, "messages");
    EXPECT_TRUE(r.single_object);
    EXPECT_TRUE(r.prefer.count);
    EXPECT_EQ(r.prefer.ret, Prefer::Return::representation);
    EXPECT_EQ(r.prefer.resolution, Prefer::Resolution::ignore);
    EXPECT_TRUE(r.prefer.missing_default);
    EXPECT_EQ(*r.columns, (std::vector<std::string>{"body", "extra"}));
    EXPECT_EQ(*r.on_conflict, (std::vector<std::string>{"conversation_id", "user_id"}));
    // Of the keys in the query, only id=eq.1 is neither reserved nor scoped to profiles, so one
    // parameter is left unclaimed.
    ASSERT_EQ(r.unclaimed.size(), 1u);
    const auto& scope = r.scopes.at("profiles");
    // The profiles scope holds two filters: name=eq.x and the or tree.
    EXPECT_EQ(scope.filters.size(), 2u);
    EXPECT_EQ(scope.order[0].column, "name");
    EXPECT_EQ(scope.limit, 5);

    // For /rpc/ paths the next segment is the function name. The Range 10-19 supplies offset 10,
    // and the explicit limit=3 replaces the ten rows the range would allow.
    http::Request rpc{"GET", "/rpc/group_stats", "gid=5&limit=3", {{"range", "10-19"}}, ""};
    auto call = parse_request(rpc);
    EXPECT_TRUE(call.rpc);
    EXPECT_EQ(call.target, "group_stats");
    EXPECT_EQ(call.scopes.at("").limit, 3); // an explicit limit wins over Range
    EXPECT_EQ(call.scopes.at("").offset, 10);
    // The widest range's length does not fit in a long long; it is held at the largest value instead.
    auto widest = parse_request(http::Request{"GET", "/t", "", {{"range", "0-9223372036854775807"}}, ""});
    EXPECT_EQ(widest.scopes.at("").limit, std::numeric_limits<long long>::max());
    EXPECT_EQ(widest.scopes.at("").offset, 0);

    // Each bad request is paired with the status its ApiError must carry: 405 for a method the
    // path does not allow, 404 for a path with too few or too many segments, 406 for a schema or
    // media type that is not offered, 416 for a range that ends before it starts, and 400 for a
    // non-numeric limit.
    struct Bad {
        http::Request req;
        int status;
    } bad[] = {
        {{"PUT", "/t", "", {}, ""}, 405},
        {{"PATCH", "/rpc/f", "", {}, ""}, 405},
        {{"GET", "/", "", {}, ""}, 404},
        {{"GET", "/a/b", "", {}, ""}, 404},
        {{"GET", "/t", "", {{"accept-profile", "auth"}}, ""}, 406},
        {{"GET", "/t", "", {{"accept", "text/csv"}}, ""}, 406},
        {{"GET", "/t", "", {{"range", "5-2"}}, ""}, 416},
        {{"GET", "/t", "limit=ten", {}, ""}, 400},
    };
    for (const auto& b : bad) {
        // ADD_FAILURE runs only if parse_request returns. Any exception other than ApiError
        // escapes the loop and fails the test.
        try {
            parse_request(b.req);
            ADD_FAILURE() << b.req.method << " " << b.req.path << " " << b.req.query;
        } catch (const ApiError& e) { EXPECT_EQ(e.status, b.status) << b.req.path; }
    }
}

} // namespace
} // namespace vantry::rest

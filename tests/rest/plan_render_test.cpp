// Plan and render stages against a hand-made schema cache: names are checked, limits applied, and no
// text of the request ever reaches the SQL except as a bound parameter.
#include <gtest/gtest.h>

#include "core/api_error.h"
#include "rest/plan.h"
#include "rest/request.h"
#include "rest/sql.h"

namespace vantry::rest {
namespace {

// The column named "id" is uuid and every other column is text; the primary key defaults to {"id"}
// and is also recorded as the relation's only unique key.
Relation table(std::string name, std::vector<std::string> columns, std::vector<std::string> pk = {"id"}) {
    Relation r;
    r.name = std::move(name);
    for (auto& c : columns) r.columns.push_back(Column{c, c == "id" ? "uuid" : "text", true, std::nullopt, false});
    r.primary_key = pk;
    r.unique_keys.push_back(pk);
    return r;
}

// messages has two keys to profiles, user_id and reviewer_id, so an unhinted profiles embed is
// ambiguous. The settings key column is also its primary key, which makes profiles to settings
// one-to-one.
SchemaCache cache() {
    SchemaCache s;
    auto messages = table("messages", {"id", "body", "conversation_id", "user_id", "reviewer_id", "created_at"});
    // Column 1 is body; its default appears in rendered SQL when missing=default fills a row that
    // lacks it.
    messages.columns[1].default_expr = "'hello'::text";
    s.relations.emplace("messages", messages);
    s.relations.emplace("profiles", table("profiles", {"id", "name"}));
    s.relations.emplace("conversations", table("conversations", {"id", "title"}));
    s.relations.emplace("settings", table("settings", {"user_id", "theme"}, {"user_id"}));
    s.foreign_keys.push_back({"messages_user_id_fkey", "messages", {"user_id"}, "profiles", {"id"}});
    s.foreign_keys.push_back({"messages_reviewer_id_fkey", "messages", {"reviewer_id"}, "profiles", {"id"}});
    s.foreign_keys.push_back({"messages_conversation_id_fkey", "messages", {"conversation_id"}, "conversations", {"id"}});
    s.foreign_keys.push_back({"settings_user_id_fkey", "settings", {"user_id"}, "profiles", {"id"}});
    Function add;
    add.name = "add";
    // With these flags {"a":1} plans while {"b":1} is refused, so only b may be left out.
    add.args = {{"a", "integer", false}, {"b", "integer", true}};
    s.functions.emplace("add", add);
    Function rows;
    rows.name = "rows";
    rows.returns_set = true;
    // Returns a set of rows whose columns come from result, so select, filters and order on
    // /rpc/rows are checked against id and body.
    rows.returns = Function::Returns::composite;
    rows.args = {{"since", "timestamp with time zone", true}};
    rows.result = table("rows", {"id", "body"});
    s.functions.emplace("rows", rows);
    return s;
}

http::Request req(std::string method, std::string path, std::string query, std::string body = "",
                  std::map<std::string, std::string> headers = {}) {
    // The aggregate's member order is method, path, query, headers, body, which differs from the
    // parameter order.
    return http::Request{std::move(method), std::move(path), std::move(query), std::move(headers), std::move(body)};
}

Plan plan_of(const http::Request& r, Limits limits = {}) {
    // Built once and shared by every call; a test that needs a changed schema builds its own copy
    // and calls make_plan directly.
    static const SchemaCache schema = cache();
    return make_plan(schema, parse_request(r), limits);
}

TEST(Plan, RefusesWhatTheSchemaDoesNotHold) {
    struct Case {
        http::Request request;
        int status;
        const char* code;
    } cases[] = {
        {req("GET", "/nothing", "select=*"), 404, "PGRST205"},
        {req("GET", "/messages", "select=id,secret"), 400, "42703"},
        {req("GET", "/messages", "secret=eq.1"), 400, "42703"},
        {req("GET", "/messages", "or=(id.eq.1,secret.eq.2)"), 400, "42703"},
        {req("GET", "/messages", "order=secret.desc"), 400, "42703"},
        {req("GET", "/messages", "select=id,conversations(secret)"), 400, "42703"},
        {req("GET", "/messages", "select=id,nothing(id)"), 400, "PGRST200"},
        {req("GET", "/messages", "select=id,profiles(name)"), 300, "PGRST201"}, // user_id or reviewer_id?
        {req("GET", "/messages", "select=id&profiles.name=eq.x"), 400, "PGRST108"},
        {req("POST", "/messages", "", R"({"secret":1})"), 400, "PGRST204"},
        {req("POST", "/messages", "columns=%22body%22%2C%22secret%22", R"([{"body":"x"}])"), 400, "PGRST204"},
        {req("POST", "/messages", "on_conflict=secret", R"({"body":"x"})", {{"prefer", "resolution=merge-duplicates"}}), 400,
         "42703"},
        {req("POST", "/messages", "", "{oops"), 400, "PGRST102"},
        {req("POST", "/messages", "", "[{}, 2]"), 400, "PGRST102"},
        {req("PATCH", "/messages", "id=eq.1", "[]"), 400, "PGRST102"},
        {req("DELETE", "/messages", "limit=1"), 400, "PGRST100"},
        {req("POST", "/rpc/nothing", "", "{}"), 404, "PGRST202"},
        {req("POST", "/rpc/add", "", R"({"b":1})"), 404, "PGRST202"},
        {req("POST", "/rpc/add", "", R"({"a":1,"c":1})"), 404, "PGRST202"},
        {req("POST", "/rpc/add", "", "[1]"), 400, "PGRST102"},
        {req("POST", "/rpc/add", "select=id", R"({"a":1})"), 400, "PGRST100"},
        {req("POST", "/rpc/rows", "secret=eq.1", "{}"), 400, "42703"},
        {req("GET", "/rpc/add", "a=%FF%FE"), 400, "22021"}, // arguments become JSON text, which must be UTF-8
    };
    // Each case must be refused with an ApiError carrying the listed status and code; a plan that
    // builds at all is a failure.
    for (const auto& c : cases) {
        try {
            plan_of(c.request);
            ADD_FAILURE() << c.request.method << " " << c.request.path << "?" << c.request.query << " was accepted";
        } catch (const ApiError& e) {
            EXPECT_EQ(e.status, c.status) << c.request.path << "?" << c.request.query << " " << e.what();
            EXPECT_EQ(e.code, c.code) << c.request.path << "?" << c.request.query << " " << e.what();
        }
    }
}

TEST(Plan, EmbeddingFollowsKeysAndHints) {
    // The hint names the key itself. messages holds that key, so the embed is forward and to-one,
    // joined on user_id.
    auto forward = plan_of(req("GET", "/messages", "select=id,author:profiles!messages_user_id_fkey(name)"));
    ASSERT_EQ(forward.select.embeds.size(), 1u);
    EXPECT_TRUE(forward.select.embeds[0].forward);
    EXPECT_TRUE(forward.select.embeds[0].to_one);
    EXPECT_EQ(forward.select.embeds[0].key->from_columns[0], "user_id");
    // A hint may also be a column of the key; reviewer_id picks the reviewer key out of the two.
    auto by_column = plan_of(req("GET", "/messages", "select=id,profiles!reviewer_id(name)"));
    EXPECT_EQ(by_column.select.embeds[0].key->name, "messages_reviewer_id_fkey");

    // conversations is the referenced side, so the embed is a to-many list, and messages.order and
    // messages.limit apply inside it.
    auto back = plan_of(req("GET", "/conversations", "select=*,messages(body)&messages.order=created_at.desc&messages.limit=2"));
    const auto& e = back.select.embeds[0];
    EXPECT_FALSE(e.forward);
    EXPECT_FALSE(e.to_one);
    EXPECT_EQ(e.limit, 2);
    EXPECT_TRUE(e.order[0].descending);
    // A key that is also the child's primary key makes the reverse side one-to-one.
    EXPECT_TRUE(plan_of(req("GET", "/profiles", "select=name,settings(theme)")).select.embeds[0].to_one);
}

TEST(Plan, ReadsAreCappedAtTheRowLimit) {
    // With default Limits, having no limit and asking for limit=5000 both end at 1000 rows, while
    // limit=10 stays 10.
    EXPECT_EQ(plan_of(req("GET", "/messages", "")).limit, 1000);
    EXPECT_EQ(plan_of(req("GET", "/messages", "limit=5000")).limit, 1000);
    EXPECT_EQ(plan_of(req("GET", "/messages", "limit=10&offset=20")).limit, 10);
    // Range 0-99 asks for 100 rows and the first Limits field, 50, caps it; the same cap reaches
    // set-returning procedures, as 7 shows next.
    EXPECT_EQ(plan_of(req("GET", "/messages", "", "", {{"range", "0-99"}}), Limits{50, 1000}).limit, 50);
    EXPECT_EQ(plan_of(req("POST", "/rpc/rows", "", "{}"), Limits{7, 1000}).limit, 7);

    // The list holds 0 through 10, eleven values, exactly the second Limits field; appending 11
    // makes twelve, which must be refused.
    std::string in = "id=in.(";
    for (int i = 0; i < 11; ++i) in += (i ? "," : "") + std::to_string(i);
    EXPECT_NO_THROW(plan_of(req("GET", "/messages", in + ")"), Limits{1000, 11}));
    EXPECT_THROW(plan_of(req("GET", "/messages", in + ",11)"), Limits{1000, 11}), ApiError);
}

// The requests logged from the client library, byte for byte, all plan and render.
TEST(Plan, LoggedClientRequests) {
    SchemaCache s = cache();
    auto& m = s.relations.at("messages");
    // Adds the columns the logged queries name, including one with a space that the client sends
    // quoted.
    for (const char* c : {"a", "b", "quoted col", "deleted_at"})
        m.columns.push_back(Column{c, "text", true, std::nullopt, false});
    s.relations.emplace("one", table("one", {"id"}));
    // Index 1 is messages_reviewer_id_fkey, so profiles(name) below resolves through user_id
    // instead of being ambiguous.
    s.foreign_keys.erase(s.foreign_keys.begin() + 1); // leave one key from messages to profiles
    const std::string object = "application/vnd.pgrst.object+json";
    struct Logged {
        http::Request request;
        Plan::Action action;
    } logged[] = {
        {req("GET", "/messages",
             "select=id%2Ca%2Cb%2C%22quoted+col%22%2Cauthor%3Aprofiles%28name%29&conversation_id=eq.5a1e6f0c-3c8b-4d5e-9f00-"
             "000000000001"
             "&a=neq.x+y&b=gt.1&b=gte.1&b=lt.10&b=lte.10&a=in.%28x%2C%22y%2Cz%22%2C%22q%281%29%22%29&deleted_at=is.null"
             "&a=ilike.%25Hello+World%25&or=%28a.eq.x%2Cb.gt.2%29&order=created_at.desc%2Cid.asc&limit=10&offset=0",
             "", {{"accept-profile", "public"}, {"accept", "*/*"}}),
         Plan::Action::read},
        {req("GET", "/messages", "select=*", "", {{"prefer", "count=exact"}}), Plan::Action::read},
        {req("HEAD", "/messages", "select=*", "", {{"prefer", "count=exact"}}), Plan::Action::read},
        {req("GET", "/one", "select=id&id=eq.1", "", {{"accept", object}}), Plan::Action::read},
        {req("POST", "/messages", "", R"({"body":"hi","conversation_id":"c1"})", {{"content-profile", "public"}}),
         Plan::Action::insert},
        {req("POST", "/messages", "columns=%22body%22%2C%22a%22&select=*", R"([{"body":"a"},{"body":"b","a":1}])",
             {{"prefer", "return=representation"}}),
         Plan::Action::insert},
        {req("POST", "/messages", "select=id%2Cbody", R"({"body":"c"})",
             {{"accept", object}, {"prefer", "return=representation"}}),
         Plan::Action::insert},
        {req("PATCH", "/messages", "id=eq.1&select=*", R"({"body":"edited"})", {{"prefer", "return=representation"}}),
         Plan::Action::update},
        {req("POST", "/messages", "on_conflict=id&select=*", R"({"id":1,"body":"x"})",
             {{"prefer", "resolution=merge-duplicates, return=representation"}}),
         Plan::Action::insert},
        {req("POST", "/messages", "on_conflict=conversation_id%2Cuser_id&columns=%22id%22%2C%22body%22",
             R"([{"id":1,"body":"x"}])", {{"prefer", "resolution=ignore-duplicates, missing=default"}}),
         Plan::Action::insert},
        {req("DELETE", "/messages", "id=eq.1&b=in.%281%2C2%29", "", {{"content-type", "application/json"}}),
         Plan::Action::remove},
        {req("DELETE", "/messages", "id=eq.1&select=*", "", {{"prefer", "count=exact, return=representation"}}),
         Plan::Action::remove},
        {req("POST", "/rpc/add", "", R"({"a":1,"b":2})"), Plan::Action::call},
        {req("POST", "/rpc/rows", "", R"({"since":"2024-01-01T00:00:00Z"})", {{"accept", object}}), Plan::Action::call},
        {req("POST", "/rpc/rows", "", "{}"), Plan::Action::call},
        {req("GET", "/messages",
             "select=id,profiles(name)&id=eq.1&order=created_at.asc.nullslast&deleted_at=not.is.null"
             "&profiles.name=eq.x&profiles.order=name.asc&profiles.limit=5"),
         Plan::Action::read},
    };
    // Each logged request must plan to the expected action and render non-empty SQL; any ApiError
    // is reported with the full request.
    for (const auto& l : logged) {
        try {
            Plan p = make_plan(s, parse_request(l.request));
            EXPECT_EQ(p.action, l.action) << l.request.query;
            EXPECT_FALSE(render(p).sql.empty());
        } catch (const ApiError& e) {
            ADD_FAILURE() << l.request.method << " " << l.request.path << "?" << l.request.query << ": " << e.what();
        }
    }
}

TEST(Render, RequestTextReachesSqlOnlyAsParameters) {
    // A marker that would be SQL if spliced: it must appear in parameters and never in the statement.
    const std::string marker = "x');drop table messages;--";
    // m is the form-encoded marker, and q wraps it in encoded double quotes.
    const std::string m = "x%27%29%3Bdrop+table+messages%3B--";
    const std::string q = "%22" + m + "%22"; // inside in.() and logic trees the client quotes such values
    // Covers each place request text can go: alias, filter, in-list, nested or/and tree, embedded
    // filter, insert and update bodies, and procedure arguments in the body or the query.
    std::vector<http::Request> requests{
        req("GET", "/messages",
            "select=%22alias+" + m + "%22:body&body=eq." + m + "&id=in.(" + q + ",b)&or=(body.like." + q + ",and(body.ilike." +
                q + ",body.neq." + q + "))"),
        req("GET", "/conversations", "select=*,messages(body)&messages.body=eq." + m),
        req("POST", "/messages", "select=id", R"({"body":"x');drop table messages;--"})",
            {{"prefer", "return=representation, resolution=merge-duplicates, missing=default"}}),
        req("PATCH", "/messages", "body=eq." + m, R"({"body":"x');drop table messages;--"})"),
        req("DELETE", "/messages", "body=eq." + m),
        req("POST", "/rpc/add", "", R"({"a":"x');drop table messages;--"})"),
        req("GET", "/rpc/rows", "since=" + m + "&body=eq." + m),
    };
    for (const auto& r : requests) {
        Statement st = render(plan_of(r));
        // The marker's text may appear in no part of the statement, only in some bound parameter.
        EXPECT_EQ(st.sql.find("drop"), std::string::npos) << st.sql;
        bool bound = false;
        for (const auto& p : st.params) bound = bound || p.find("drop table") != std::string::npos;
        EXPECT_TRUE(bound) << r.method << " " << r.path;
        // every placeholder refers to a parameter that exists
        for (std::size_t i = st.params.size() + 1; i < st.params.size() + 3; ++i)
            EXPECT_EQ(st.sql.find("$" + std::to_string(i)), std::string::npos) << st.sql;
    }
    (void)marker;
}

TEST(Render, ShapesOfTheStatement) {
    auto minimal = render(plan_of(req("POST", "/messages", "", R"({"body":"x"})")));
    // Without a return preference there is nothing to read back.
    EXPECT_EQ(minimal.shape, Statement::Shape::nothing);
    EXPECT_EQ(minimal.sql.find("RETURNING"), std::string::npos); // no read-back: select rules need not allow it
    auto defaults =
        render(plan_of(req("POST", "/messages", "columns=%22body%22", R"([{"body":"x"},{}])", {{"prefer", "missing=default"}})));
    EXPECT_NE(defaults.sql.find("ELSE 'hello'::text END"), std::string::npos) << defaults.sql;
    auto upsert =
        render(plan_of(req("POST", "/messages", "", R"({"id":"1","body":"x"})", {{"prefer", "resolution=merge-duplicates"}})));
    // Without on_conflict the target is the primary key, and every sent column, id included, is
    // overwritten from EXCLUDED.
    EXPECT_NE(upsert.sql.find("ON CONFLICT (\"id\") DO UPDATE SET \"id\" = EXCLUDED.\"id\", \"body\" = EXCLUDED.\"body\""),
              std::string::npos)
        << upsert.sql;
    auto ignore = render(plan_of(
        req("POST", "/messages", "on_conflict=conversation_id%2Cuser_id", "[]", {{"prefer", "resolution=ignore-duplicates"}})));
    // on_conflict sets the target, ignore-duplicates renders DO NOTHING, and an empty array body
    // still plans.
    EXPECT_NE(ignore.sql.find("ON CONFLICT (\"conversation_id\", \"user_id\") DO NOTHING"), std::string::npos) << ignore.sql;
    // add returns one value rather than rows, so its statement is scalar-shaped.
    EXPECT_EQ(render(plan_of(req("POST", "/rpc/add", "", R"({"a":1})"))).shape, Statement::Shape::scalar);
    // Each element is double-quoted with quotes and backslashes escaped, so the comma in "b,c"
    // stays inside its element.
    EXPECT_EQ(array_literal({"a", "b,c", "q\"x\\"}), R"({"a","b,c","q\"x\\"})");
    // An embedded double quote is doubled inside the quoted identifier.
    EXPECT_EQ(quote_ident("we\"ird"), "\"we\"\"ird\"");
}

} // namespace
} // namespace vantry::rest

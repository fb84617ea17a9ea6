// Query features on small fixture tables: filters, logic trees, ordering, counting and ranges, single
// objects, embedding both ways, writes with defaults and conflicts, and procedures.
#include <string>
#include <vector>

#include "pg_fixture.h"

namespace vantry::rest::testing {
namespace {

using nlohmann::json;

class RestFeatures : public PgTest {
public:
    // Builds the fixture objects once per suite after the base setup; without a connection it
    // returns, and SetUp then skips or fails each test.
    static void SetUpTestSuite() {
        PgTest::SetUpTestSuite();
        if (!conn) return;
        // Tables and functions are made directly, outside request(), so they last for the whole
        // suite; grants go to authenticated because the helpers call as user_a. The five notes mix
        // nulls in title, done and tags so each filter and null placement has a case.
        sql(R"SQL(
create table public.fx_notes (id int primary key, title text, rank int, done boolean, tags text[] default '{}',
                              note text default 'none');
insert into public.fx_notes (id, title, rank, done, tags) values
  (1, 'Alpha', 1, true, '{a}'), (2, 'beta', 2, false, '{b}'), (3, 'Gamma ray', 3, null, '{}'),
  (4, 'x,y', 4, true, null), (5, null, 5, false, '{}');
create table public.fx_groups (id int primary key, name text);
create table public.fx_members (group_id int references public.fx_groups (id), nickname text, primary key (group_id, nickname));
insert into public.fx_groups values (1, 'Team'), (2, 'Empty');
insert into public.fx_members values (1, 'ann'), (1, 'bee');
grant select, insert, update, delete on public.fx_notes, public.fx_groups, public.fx_members to authenticated;
create function public.fx_add(a int, b int) returns int language sql immutable as 'select a + b';
create function public.fx_ranked(min_rank int default 0) returns setof public.fx_notes language sql stable
  as 'select * from public.fx_notes where rank >= min_rank';
create function public.fx_pair(x text) returns table (label text, size int) language sql as 'select x, length(x)';
create function public.fx_nothing() returns void language plpgsql as 'begin end';
create function public.fx_refuse() returns void language plpgsql as $$begin raise exception 'not today' using hint = 'later'; end$$;
grant execute on all functions in schema public to authenticated;
)SQL");
        // The cache loaded during base setup knows none of the fx_ objects, so requests for them
        // would be refused without this reload.
        reload_schema();
    }

protected:
    // Expects a JSON array of objects with an integer id and keeps their response order.
    std::vector<int> ids(const Reply& r) {
        std::vector<int> out;
        for (auto& row : r.json()) out.push_back(row["id"].get<int>());
        return out;
    }
    Reply get(const std::string& table, std::vector<std::pair<std::string, std::string>> q,
              std::map<std::string, std::string> headers = {}, Options options = {}) {
        // The pairs go through form(), so values with spaces, commas or quotes arrive encoded as a
        // client would send them.
        return request(Identity{user_a}, Call{"GET", "/" + table, form(q), "", headers}, options);
    }
};

TEST_F(RestFeatures, FiltersAndLogicTrees) {
    // Some cases pin finer rules: like accepts * as well as %, in.() matches nothing, quoted "x,y"
    // is one value, and not.or negates the whole tree, so not (rank<3 or rank>4) leaves ranks 3
    // and 4.
    struct Case {
        std::vector<std::pair<std::string, std::string>> filters;
        std::vector<int> expected;
    } cases[] = {
        {{{"rank", "eq.2"}}, {2}},
        {{{"rank", "neq.2"}}, {1, 3, 4, 5}},
        {{{"rank", "gt.3"}}, {4, 5}},
        {{{"rank", "gte.3"}}, {3, 4, 5}},
        {{{"rank", "lt.2"}}, {1}},
        {{{"rank", "lte.2"}}, {1, 2}},
        {{{"rank", "gt.1"}, {"rank", "lt.4"}}, {2, 3}},
        {{{"title", "eq.Gamma ray"}}, {3}},
        {{{"title", "like.%amm%"}}, {3}},
        {{{"title", "like.*amm*"}}, {3}},
        {{{"title", "ilike.ALPHA"}}, {1}},
        {{{"done", "is.null"}}, {3}},
        {{{"done", "is.true"}}, {1, 4}},
        {{{"done", "not.is.null"}}, {1, 2, 4, 5}},
        {{{"title", "is.null"}}, {5}},
        {{{"id", "in.(1,3)"}}, {1, 3}},
        {{{"title", "in.(\"x,y\",beta)"}}, {2, 4}},
        {{{"id", "in.()"}}, {}},
        {{{"id", "not.in.(1,2,3)"}}, {4, 5}},
        {{{"or", "(rank.eq.1,rank.eq.5)"}}, {1, 5}},
        {{{"or", "(title.eq.\"x,y\",and(rank.gt.1,rank.lt.3))"}}, {2, 4}},
        {{{"not.or", "(rank.lt.3,rank.gt.4)"}}, {3, 4}},
        {{{"or", "(done.is.null,id.in.(1,2))"}, {"rank", "lt.3"}}, {1, 2}},
        {{{"tags", "eq.{a}"}}, {1}},
    };
    for (const auto& c : cases) {
        auto q = c.filters;
        // Selecting only id and ordering by it makes each expected list comparable in order.
        q.emplace_back("select", "id");
        q.emplace_back("order", "id.asc");
        auto r = get("fx_notes", q);
        ASSERT_EQ(r.status, 200) << form(c.filters) << " " << r.body;
        EXPECT_EQ(ids(r), c.expected) << form(c.filters);
    }
}

TEST_F(RestFeatures, OrderWithSeveralKeysAndNullPlacement) {
    // done.desc puts true (ids 1 and 4, by rank) before false (2 and 5); nullslast puts 3, whose
    // done is null, at the end.
    EXPECT_EQ(ids(get("fx_notes", {{"select", "id"}, {"order", "done.desc.nullslast,rank.asc"}})),
              (std::vector<int>{1, 4, 2, 5, 3}));
    // nullsfirst moves 3 to the front, and rank.desc reverses each group: 4, 1 then 5, 2.
    EXPECT_EQ(ids(get("fx_notes", {{"select", "id"}, {"order", "done.desc.nullsfirst,rank.desc"}})),
              (std::vector<int>{3, 4, 1, 5, 2}));
    // The null title (5) comes first, then 'Alpha', 'Gamma ray', 'beta', 'x,y': upper case before
    // lower, which is byte order rather than a case-folding collation.
    EXPECT_EQ(ids(get("fx_notes", {{"select", "id"}, {"order", "title.asc.nullsfirst"}})), (std::vector<int>{5, 1, 3, 2, 4}));
}

TEST_F(RestFeatures, CountRangesAndTheRowCap) {
    // limit 2 offset 1 returns positions 1 and 2 of 5, and this partial page answers 206 with
    // "1-2/5".
    auto page = get("fx_notes", {{"select", "id"}, {"order", "id.asc"}, {"limit", "2"}, {"offset", "1"}},
                    {{"prefer", "count=exact"}});
    EXPECT_EQ(page.status, 206);
    EXPECT_EQ(page.headers["content-range"], "1-2/5");
    EXPECT_EQ(ids(page), (std::vector<int>{2, 3}));

    auto ranged = get("fx_notes", {{"select", "id"}, {"order", "id.asc"}}, {{"range", "0-1"}, {"prefer", "count=exact"}});
    EXPECT_EQ(ranged.headers["content-range"], "0-1/5");
    EXPECT_EQ(ids(ranged), (std::vector<int>{1, 2}));

    // The whole table answers 200, with its range covering positions 0 through 4.
    auto whole = get("fx_notes", {{"select", "id"}}, {{"prefer", "count=exact"}});
    EXPECT_EQ(whole.status, 200);
    EXPECT_EQ(whole.headers["content-range"], "0-4/5");
    auto uncounted = get("fx_notes", {{"select", "id"}, {"rank", "gt.9"}});
    // Without count=exact and with no rows matched, both parts of content-range are "*".
    EXPECT_EQ(uncounted.headers["content-range"], "*/*");

    // HEAD still reports the count in headers but sends an empty body.
    auto head = request(Identity{user_a}, Call{"HEAD", "/fx_notes", "select=*", "", {{"prefer", "count=exact"}}});
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.body, "");
    EXPECT_EQ(head.headers["content-range"], "0-4/5");

    Options small;
    small.max_rows = 3;
    // max_rows 3 overrides limit=10, and content-range reports the shortened 0-2 of 5; the next
    // page, from offset 3, holds the remaining ids 4 and 5.
    auto capped = get("fx_notes", {{"select", "id"}, {"order", "id.asc"}, {"limit", "10"}}, {{"prefer", "count=exact"}}, small);
    EXPECT_EQ(ids(capped), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(capped.headers["content-range"], "0-2/5");
    auto next = get("fx_notes", {{"select", "id"}, {"order", "id.asc"}, {"offset", "3"}}, {}, small);
    EXPECT_EQ(ids(next), (std::vector<int>{4, 5}));
}

TEST_F(RestFeatures, SingleObjectAnswers) {
    const std::map<std::string, std::string> object{{"accept", "application/vnd.pgrst.object+json"}};
    auto one = get("fx_notes", {{"select", "id,title"}, {"id", "eq.1"}}, object);
    EXPECT_EQ(one.status, 200);
    EXPECT_EQ(one.json(), json::parse(R"({"id":1,"title":"Alpha"})"));
    // gt.1 matches four rows and gt.9 none; both are refused with the same code and message.
    for (const char* filter : {"gt.1", "gt.9"}) {
        auto bad = get("fx_notes", {{"select", "id"}, {"id", filter}}, object);
        EXPECT_EQ(bad.status, 406);
        EXPECT_EQ(bad.json()["code"], "PGRST116");
        EXPECT_EQ(bad.json()["message"], "JSON object requested, multiple (or no) rows returned");
    }
    auto made = request(Identity{user_a}, Call{"POST", "/fx_notes", "select=id%2Ctitle", R"({"id":9,"title":"new"})",
                                               {{"accept", "application/vnd.pgrst.object+json"}, {"prefer", "return=representation"}}});
    EXPECT_EQ(made.status, 201);
    EXPECT_EQ(made.json(), json::parse(R"({"id":9,"title":"new"})"));
    // request() committed the insert, so row 9 is removed to keep five notes for later tests.
    sql("delete from fx_notes where id = 9");
    // Two rows written where one object was asked for: refused, and the caller rolls the write back.
    auto two = request(Identity{user_a}, Call{"PATCH", "/fx_notes", "rank=lt.3&select=id", R"({"note":"two"})",
                                              {{"accept", "application/vnd.pgrst.object+json"}, {"prefer", "return=representation"}}});
    EXPECT_EQ(two.status, 406);
    EXPECT_EQ(sql("select count(*) from fx_notes where note = 'two'")[0][0], "0");
}

TEST_F(RestFeatures, EmbeddingBothWays) {
    // fx_members holds the key to fx_groups, so each member embeds its group as one object.
    auto up = get("fx_members", {{"select", "nickname,fx_groups(name)"}, {"order", "nickname.asc"}});
    ASSERT_EQ(up.status, 200) << up.body;
    EXPECT_EQ(up.json(), json::parse(R"([{"nickname":"ann","fx_groups":{"name":"Team"}},{"nickname":"bee","fx_groups":{"name":"Team"}}])"));

    // The reverse embed is an array per group ordered by fx_members.order; group 2 has no members
    // and gets [].
    auto down = get("fx_groups", {{"select", "name,fx_members(nickname)"}, {"order", "id.asc"}, {"fx_members.order", "nickname.desc"}});
    ASSERT_EQ(down.status, 200) << down.body;
    EXPECT_EQ(down.json(), json::parse(R"([{"name":"Team","fx_members":[{"nickname":"bee"},{"nickname":"ann"}]},{"name":"Empty","fx_members":[]}])"));

    // Aliases rename both a column and the embed, and the embed's limit and order are addressed
    // through its alias, people.
    auto aliased = get("fx_groups", {{"select", "title:name,people:fx_members(nick:nickname)"}, {"id", "eq.1"}, {"people.limit", "1"},
                                     {"people.order", "nickname.asc"}});
    ASSERT_EQ(aliased.status, 200) << aliased.body;
    EXPECT_EQ(aliased.json(), json::parse(R"([{"title":"Team","people":[{"nick":"ann"}]}])"));

    // A filter on a plain embed trims the child list but keeps every parent; !inner drops parents
    // whose filtered list is empty.
    auto filtered = get("fx_groups", {{"select", "name,fx_members(nickname)"}, {"order", "id.asc"}, {"fx_members.nickname", "eq.bee"}});
    EXPECT_EQ(filtered.json(), json::parse(R"([{"name":"Team","fx_members":[{"nickname":"bee"}]},{"name":"Empty","fx_members":[]}])"));
    auto inner = get("fx_groups", {{"select", "name,fx_members!inner(nickname)"}, {"fx_members.nickname", "eq.bee"}});
    EXPECT_EQ(inner.json(), json::parse(R"([{"name":"Team","fx_members":[{"nickname":"bee"}]}])"));

    // fx_notes and fx_groups share no key, so the embed is refused.
    auto none = get("fx_groups", {{"select", "*,fx_notes(*)"}});
    EXPECT_EQ(none.status, 400);
    EXPECT_EQ(none.json()["code"], "PGRST200");
}

TEST_F(RestFeatures, WritesWithDefaultsConflictsAndCounts) {
    auto as_user = [&](Call c) { return request(Identity{user_a}, c); };
    // columns= names the union of keys; a key missing from one row is null, or the default with missing=default.
    auto nulls = as_user({"POST", "/fx_notes", form({{"columns", "\"id\",\"title\",\"note\""}, {"select", "id,note"}}),
                          R"([{"id":10,"title":"a","note":"set"},{"id":11,"title":"b"}])", {{"prefer", "return=representation"}}});
    ASSERT_EQ(nulls.status, 201) << nulls.body;
    // Row 11 sends no note, so it gets null rather than the 'none' default.
    EXPECT_EQ(nulls.json(), json::parse(R"([{"id":10,"note":"set"},{"id":11,"note":null}])"));
    auto defaults = as_user({"POST", "/fx_notes", form({{"columns", "\"id\",\"note\""}, {"select", "id,note"}}),
                             R"([{"id":12}])", {{"prefer", "return=representation, missing=default"}}});
    // With missing=default the absent note takes its column default.
    EXPECT_EQ(defaults.json(), json::parse(R"([{"id":12,"note":"none"}])"));

    // id 1 exists and no conflict preference is given, so the unique violation comes back as 409
    // with the database code.
    auto dup = as_user({"POST", "/fx_notes", "", R"({"id":1,"title":"again"})"});
    EXPECT_EQ(dup.status, 409);
    EXPECT_EQ(dup.json()["code"], "23505");
    EXPECT_TRUE(dup.json()["details"].is_string());

    auto ignored = as_user({"POST", "/fx_notes", form({{"on_conflict", "id"}, {"select", "id"}}), R"([{"id":1,"title":"no"},{"id":13,"title":"yes"}])",
                            {{"prefer", "resolution=ignore-duplicates, return=representation"}}});
    // id 1 conflicts and is skipped, so only 13 is inserted and returned.
    EXPECT_EQ(ignored.json(), json::parse(R"([{"id":13}])"));
    auto merged = as_user({"POST", "/fx_notes", form({{"on_conflict", "id"}, {"select", "*"}}), R"({"id":1,"title":"merged"})",
                           {{"prefer", "resolution=merge-duplicates, return=representation"}}});
    EXPECT_EQ(merged.status, 201);
    // The upsert updates id 1 in place and commits, so its title stays "merged" for the rest of
    // the suite.
    EXPECT_EQ(merged.json()[0]["title"], "merged");
    EXPECT_EQ(merged.json()[0]["rank"], 1); // columns not sent keep their values

    // order is sent with an empty value, and that alone is enough to refuse the write.
    auto updated = as_user({"PATCH", "/fx_notes", form({{"id", "in.(10,11)"}, {"select", "id,note"}, {"order", ""}}), R"({"note":"both"})",
                            {{"prefer", "return=representation"}}});
    EXPECT_EQ(updated.status, 400); // order has no place on a write
    updated = as_user({"PATCH", "/fx_notes", form({{"id", "in.(10,11)"}, {"select", "id,note"}}), R"({"note":"both"})",
                       {{"prefer", "return=representation"}}});
    EXPECT_EQ(updated.status, 200);
    EXPECT_EQ(updated.json().size(), 2u);

    auto removed = as_user({"DELETE", "/fx_notes", form({{"id", "gte.10"}, {"select", "*"}}), "", {{"prefer", "count=exact, return=representation"}}});
    // Ids 10, 11, 12 and 13 are removed, four rows counted in content-range with no range part,
    // which brings the table back to five rows.
    EXPECT_EQ(removed.status, 200);
    EXPECT_EQ(removed.json().size(), 4u);
    EXPECT_EQ(removed.headers["content-range"], "*/4");
    EXPECT_EQ(sql("select count(*) from fx_notes")[0][0], "5");
}

TEST_F(RestFeatures, Procedures) {
    auto call = [&](std::string method, std::string name, std::string query, std::string body,
                    std::map<std::string, std::string> headers = {}) {
        return request(Identity{user_a}, Call{std::move(method), "/rpc/" + name, std::move(query), std::move(body), std::move(headers)});
    };
    auto sum = call("POST", "fx_add", "", R"({"a":1,"b":2})");
    EXPECT_EQ(sum.status, 200);
    // A scalar result is sent as the bare JSON value.
    EXPECT_EQ(sum.body, "3");
    // A GET call takes its arguments from the query string.
    EXPECT_EQ(call("GET", "fx_add", "a=2&b=5", "").body, "7");

    // select and order apply to the rows the procedure returns: min_rank 4 leaves ids 4 and 5,
    // shown in descending order.
    auto rows = call("POST", "fx_ranked", "select=id&order=id.desc", R"({"min_rank":4})");
    EXPECT_EQ(rows.status, 200) << rows.body;
    EXPECT_EQ(rows.json(), json::parse(R"([{"id":5},{"id":4}])"));
    // {} uses min_rank's default of 0, so every row qualifies before id=lt.3 narrows them to 1 and
    // 2.
    auto all = call("POST", "fx_ranked", "select=id&id=lt.3&order=id.asc", "{}");
    EXPECT_EQ(all.json(), json::parse(R"([{"id":1},{"id":2}])"));
    auto single = call("POST", "fx_ranked", "select=id", R"({"min_rank":5})", {{"accept", "application/vnd.pgrst.object+json"}});
    EXPECT_EQ(single.json(), json::parse(R"({"id":5})"));
    // A function returning a table answers as an array of row objects.
    auto table = call("POST", "fx_pair", "", R"({"x":"abc"})");
    EXPECT_EQ(table.json(), json::parse(R"([{"label":"abc","size":3}])"));
    auto nothing = call("POST", "fx_nothing", "", "{}");
    // A void function answers 204 with no body.
    EXPECT_EQ(nothing.status, 204);
    EXPECT_EQ(nothing.body, "");

    auto raised = call("POST", "fx_refuse", "", "{}");
    // The raised exception's message and hint come back in the error body, with status 400 for
    // code P0001.
    EXPECT_EQ(raised.status, 400);
    EXPECT_EQ(raised.json(), json::parse(R"({"code":"P0001","details":null,"hint":"later","message":"not today"})"));
    // Leaving out b or adding c matches no fx_add signature.
    for (auto [body, code] : {std::pair{R"({"a":1})", "PGRST202"}, {R"({"a":1,"b":2,"c":3})", "PGRST202"}}) {
        auto missing = call("POST", "fx_add", "", body);
        EXPECT_EQ(missing.status, 404);
        EXPECT_EQ(missing.json()["code"], code);
    }
    // "one" is not an integer, so the call is refused with 400.
    EXPECT_EQ(call("POST", "fx_add", "", R"({"a":"one","b":2})").status, 400);
}

} // namespace
} // namespace vantry::rest::testing

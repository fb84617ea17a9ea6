// The store's field-level writes through apply_changes, on the real database: each change touches only
// what it names, a change id applies once, a change of a missing row reports it, and the row rules stay
// the guard (another user's rows are out of reach, anonymous callers may not call it at all).
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "rest_fixture.h"

namespace vantry::rest::testing {
namespace {

using nlohmann::json;

const std::string task = "10000000-0000-4000-8000-000000000001";

std::string change_id(int n) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "20000000-0000-4000-8000-%012d", n);
    return buf;
}

Call apply(const json& changes) {
    return Call{"POST",
                "/rpc/apply_changes",
                "",
                json({{"changes", changes}}).dump(),
                {{"content-profile", "public"}, {"content-type", "application/json"}}};
}

json change(int n, const std::string& kind, json extra = json::object()) {
    json c = {{"change", change_id(n)}, {"table", "tasks"}, {"id", task}, {"kind", kind}};
    c.update(extra);
    return c;
}

class StoreChanges : public PgTest {
protected:
    void SetUp() override {
        PgTest::SetUp();
        sql("delete from applied_changes");
    }
    json row() { return sql("select to_jsonb(t) from tasks t where id = '" + task + "'"); }
    json task_field(const std::string& column) {
        auto r = sql("select to_jsonb(t) -> '" + column + "' from tasks t where id = '" + task + "'");
        return r.empty() ? json() : json::parse(r[0][0].get<std::string>());
    }
    std::vector<std::string> statuses(const Reply& r) {
        std::vector<std::string> out;
        for (const auto& x : r.json()) out.push_back(x["status"]);
        return out;
    }
    long long server_ms() {
        return std::stoll(sql("select (extract(epoch from now()) * 1000)::bigint")[0][0].get<std::string>());
    }
    void insert_task() {
        auto r = as_a(apply(json::array({change(1, "insert",
                                                {{"values",
                                                  {{"id", task},
                                                   {"name", "water plants"},
                                                   {"category", "Home"},
                                                   {"completed_dates", json::array()},
                                                   {"progress", json::object()}}}})})));
        ASSERT_EQ(r.status, 200) << r.body;
        ASSERT_EQ(statuses(r), std::vector<std::string>{"ok"});
    }
};

TEST_F(StoreChanges, EachKindChangesOnlyWhatItNames) {
    insert_task();
    EXPECT_EQ(task_field("user_id"), user_a);

    // Two devices tick different days, and one renames: every change stays.
    auto a = as_a(apply(json::array({change(2, "date_add", {{"column", "completed_dates"}, {"value", "2026-03-05"}}),
                                     change(3, "update", {{"values", {{"name", "water the plants"}}}})})));
    auto b = as_a(apply(json::array({change(4, "date_add", {{"column", "completed_dates"}, {"value", "2026-03-06"}}),
                                     change(5, "update", {{"values", {{"category", "Garden"}}}})})));
    ASSERT_EQ(a.status, 200) << a.body;
    ASSERT_EQ(b.status, 200) << b.body;
    EXPECT_EQ(task_field("completed_dates"), json::parse(R"(["2026-03-05","2026-03-06"])"));
    EXPECT_EQ(task_field("name"), "water the plants");
    EXPECT_EQ(task_field("category"), "Garden");

    // A day already ticked is not added twice; removing one leaves the other.
    as_a(apply(json::array({change(6, "date_add", {{"column", "completed_dates"}, {"value", "2026-03-06"}}),
                            change(7, "date_remove", {{"column", "completed_dates"}, {"value", "2026-03-05"}})})));
    EXPECT_EQ(task_field("completed_dates"), json::parse(R"(["2026-03-06"])"));

    // Counts per day: set one, set another, remove the first.
    as_a(apply(json::array({change(8, "count_set", {{"column", "progress"}, {"key", "2026-03-05"}, {"value", 2}}),
                            change(9, "count_set", {{"column", "progress"}, {"key", "2026-03-06"}, {"value", 1}}),
                            change(10, "count_set", {{"column", "progress"}, {"key", "2026-03-05"}, {"value", nullptr}})})));
    EXPECT_EQ(task_field("progress"), json::parse(R"({"2026-03-06":1})"));

    auto gone = as_a(apply(json::array({change(11, "delete")})));
    EXPECT_EQ(statuses(gone), std::vector<std::string>{"ok"});
    EXPECT_TRUE(row().empty());
}

TEST_F(StoreChanges, AChangeIdAppliesOnceAndAMissingRowIsReported) {
    insert_task();
    json first = change(2, "update", {{"values", {{"name", "A"}}}});
    as_a(apply(json::array({first})));
    as_a(apply(json::array({change(3, "update", {{"values", {{"name", "B"}}}})})));
    // The first batch replayed (its answer was lost): nothing twice, the newer name stays.
    auto again = as_a(apply(json::array({change(1, "insert", {{"values", {{"name", "x"}}}}), first})));
    EXPECT_EQ(statuses(again), (std::vector<std::string>{"ok", "ok"}));
    EXPECT_EQ(task_field("name"), "B");

    sql("delete from tasks where id = '" + task + "'");
    auto missing = as_a(apply(json::array({change(4, "update", {{"values", {{"name", "C"}}}}),
                                           change(5, "date_add", {{"column", "completed_dates"}, {"value", "2026-03-05"}})})));
    EXPECT_EQ(statuses(missing), (std::vector<std::string>{"missing", "missing"}));
    EXPECT_TRUE(row().empty()) << "an update of a deleted row must not insert it again";
    // Not remembered: a re-send reports the same.
    EXPECT_EQ(statuses(as_a(apply(json::array({change(4, "update", {{"values", {{"name", "C"}}}})})))),
              std::vector<std::string>{"missing"});
}

TEST_F(StoreChanges, TheRowRulesStayTheGuardAndBadChangesAreRefusedOneByOne) {
    insert_task();
    // Another user reaches none of A's rows, nor writes rows in A's name.
    auto foreign = as_b(apply(json::array({change(2, "update", {{"values", {{"name", "mine now"}}}}),
                                           change(3, "delete"),
                                           {{"change", change_id(4)},
                                            {"table", "tasks"},
                                            {"id", "10000000-0000-4000-8000-000000000002"},
                                            {"kind", "insert"},
                                            {"values", {{"name", "planted"}, {"user_id", user_a}}}}})));
    ASSERT_EQ(foreign.status, 200) << foreign.body;
    EXPECT_EQ(statuses(foreign), (std::vector<std::string>{"missing", "ok", "refused"}));
    EXPECT_EQ(task_field("name"), "water plants");
    EXPECT_EQ(sql("select count(*) from tasks")[0][0], "1");

    // Each bad change is refused alone; the good one beside it applies.
    auto mixed = as_a(apply(json::array({
        change(5, "update", {{"values", {{"no_such_column", 1}}}}),
        {{"change", change_id(6)}, {"table", "applied_changes"}, {"id", task}, {"kind", "delete"}},
        {{"change", change_id(7)}, {"table", "pg_authid"}, {"id", task}, {"kind", "delete"}},
        change(8, "count_set", {{"column", "name"}, {"key", "k"}, {"value", 1}}),
        change(9, "date_add", {{"column", "completed_dates"}, {"value", 5}}),
        change(10, "frobnicate"),
        {{"change", "not-a-uuid"}, {"table", "tasks"}, {"id", task}, {"kind", "delete"}},
        change(11, "update", {{"values", {{"duration_min", "many"}}}}),
        change(12, "update", {{"values", {{"name", "still here"}}}}),
    })));
    ASSERT_EQ(mixed.status, 200) << mixed.body;
    EXPECT_EQ(statuses(mixed), (std::vector<std::string>{"refused", "refused", "refused", "refused", "refused", "refused",
                                                         "refused", "refused", "ok"}));
    EXPECT_EQ(task_field("name"), "still here");

    // Not a list at all: a clear error, nothing applied.
    auto bad = as_a({"POST", "/rpc/apply_changes", "", R"({"changes":{"kind":"delete"}})"});
    EXPECT_EQ(bad.status, 400) << bad.body;

    // Only signed-in callers may call it.
    auto anon = request(Principal{}, apply(json::array({change(13, "delete")})));
    EXPECT_GE(anon.status, 401) << anon.body;
    EXPECT_LE(anon.status, 404) << anon.body;
    EXPECT_EQ(sql("select count(*) from tasks")[0][0], "1");
    EXPECT_EQ(sql("select has_function_privilege('anon', 'public.apply_changes(jsonb)', 'execute')")[0][0], "f");
    EXPECT_EQ(sql("select has_function_privilege('public', 'public.apply_changes(jsonb)', 'execute')")[0][0], "f");
}

TEST_F(StoreChanges, TheProfileTakesOnlyTheChangedFieldsAndItsTime) {
    sql("update profiles set name = 'Ada', tagline = 'old', updated_at = now() - interval '1 day' where id = '" + user_a + "'");
    json c = {
        {"change", change_id(1)}, {"table", "profiles"}, {"id", user_a}, {"kind", "update"}, {"values", {{"tagline", "new"}}}};
    auto r = as_a(apply(json::array({c})));
    ASSERT_EQ(r.status, 200) << r.body;
    auto row = sql("select name, tagline, updated_at > now() - interval '1 minute' from profiles where id = '" + user_a + "'")[0];
    EXPECT_EQ(row[0], "Ada");
    EXPECT_EQ(row[1], "new");
    EXPECT_EQ(row[2], "t");
}

// Times as devices make them: `ms` since the epoch with a counter and a device.
std::string at(long long ms, int counter = 0, const std::string& device = "a1") {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%015lld-%04d-%s", ms, counter, device.c_str());
    return buf;
}

TEST_F(StoreChanges, PerFieldTheNewestChangeWinsWhateverOrderTheyArriveIn) {
    insert_task();
    // Every time below lies in the past, however fast the test runs, so a change timed at its arrival
    // is newer than all of them.
    const long long now = server_ms() - 2000;
    auto timed = [](json c, const std::string& t) {
        c["at"] = t;
        return c;
    };
    // B renamed later than A, but A's change lands last: acknowledged, not applied.
    auto b = as_a(apply(json::array({timed(change(2, "update", {{"values", {{"name", "B"}}}}), at(now + 50, 0, "b2"))})));
    auto a = as_a(apply(json::array({timed(change(3, "update", {{"values", {{"name", "A"}, {"category", "Work"}}}}), at(now))})));
    ASSERT_EQ(a.status, 200) << a.body;
    EXPECT_EQ(statuses(b), std::vector<std::string>{"ok"});
    EXPECT_EQ(statuses(a), std::vector<std::string>{"ok"});
    EXPECT_EQ(a.json()[0]["stale"], true);
    EXPECT_EQ(task_field("name"), "B");
    EXPECT_EQ(task_field("category"), "Work") << "the older change's other field was newest for that field";

    // Same millisecond: the counter, then the device, decide; one device's clock never goes back.
    as_a(apply(json::array({timed(change(4, "update", {{"values", {{"name", "C"}}}}), at(now + 50, 1, "a1"))})));
    EXPECT_EQ(task_field("name"), "C");
    as_a(apply(json::array({timed(change(5, "update", {{"values", {{"name", "D"}}}}), at(now + 50, 1, "a0"))})));
    EXPECT_EQ(task_field("name"), "C");

    // Two operations on one day disagree: the newer one stands, in either order of arrival.
    auto day = [&](int n, const std::string& kind, const std::string& t) {
        return timed(change(n, kind, {{"column", "completed_dates"}, {"value", "2026-03-05"}}), t);
    };
    as_a(apply(json::array({day(6, "date_remove", at(now + 90)), day(7, "date_add", at(now + 80))})));
    EXPECT_EQ(task_field("completed_dates"), json::array());
    as_a(apply(json::array({day(8, "date_add", at(now + 100))})));
    EXPECT_EQ(task_field("completed_dates"), json::parse(R"(["2026-03-05"])"));
    // Another day of the same task is a field of its own.
    as_a(apply(json::array({timed(change(9, "date_add", {{"column", "completed_dates"}, {"value", "2026-03-04"}}), at(now))})));
    EXPECT_EQ(task_field("completed_dates"), json::parse(R"(["2026-03-05","2026-03-04"])"));
    auto count = [&](int n, json value, const std::string& t) {
        return timed(change(n, "count_set", {{"column", "progress"}, {"key", "2026-03-05"}, {"value", value}}), t);
    };
    as_a(apply(json::array({count(10, 3, at(now + 200)), count(11, 1, at(now + 150))})));
    EXPECT_EQ(task_field("progress"), json::parse(R"({"2026-03-05":3})"));

    // A change without a time (an older client) applies as before; the times stay.
    as_a(apply(json::array({change(12, "update", {{"values", {{"name", "untimed"}}}})})));
    EXPECT_EQ(task_field("name"), "untimed");
    EXPECT_EQ(task_field("change_times")["name"], at(now + 50, 1, "a1"));
    // The times are the server's: a change cannot set them, and a time that cannot be read is taken
    // as the change's arrival, so the change still lands.
    as_a(apply(json::array({timed(change(13, "update", {{"values", {{"change_times", json::object()}}}}), at(now + 300))})));
    EXPECT_EQ(task_field("change_times")["name"], at(now + 50, 1, "a1"));
    auto bad = as_a(apply(json::array({timed(change(14, "update", {{"values", {{"name", "x"}}}}), "yesterday")})));
    EXPECT_EQ(statuses(bad), std::vector<std::string>{"ok"});
    EXPECT_EQ(task_field("name"), "x");
    // Deletes stay final, whatever their time.
    as_a(apply(json::array({timed(change(15, "delete"), at(now))})));
    EXPECT_TRUE(row().empty());
}

TEST_F(StoreChanges, FieldTimesOlderThanTheReplayWindowAreDropped) {
    insert_task();
    const auto old = at(1'000'000'000'000); // 2001
    sql("update tasks set change_times = jsonb_build_object('completed_dates:2001-09-09', '" + old + "', 'name', '" + old +
        "') where id = '" + task + "'");
    auto fresh = at(server_ms());
    json c = change(2, "update", {{"values", {{"category", "Work"}}}, {"at", fresh}});
    as_a(apply(json::array({c})));
    EXPECT_EQ(task_field("change_times"), json({{"category", fresh}}));
}

TEST_F(StoreChanges, FieldTimesAreWrittenOnlyFromTheCallersChangesAndNeverFarAhead) {
    insert_task();
    const long long now = server_ms();
    const std::string list_item = "10000000-0000-4000-8000-000000000003";
    sql("insert into list_shares (owner_id, list_type, list_key, shared_with_id, permission) values ('" + user_a +
        "', 'category', 'Grocery', '" + user_b + "', 'edit')");
    const json poison = {{"name", "999999999999999-9999-z"}};

    // Nobody names the column in a write of their own: not a recipient adding to the owner's list, not the owner.
    auto recipient =
        as_b({"POST",
              "/tasks",
              "",
              json({{"id", list_item}, {"user_id", user_a}, {"name", "milk"}, {"category", "Grocery"}, {"change_times", poison}})
                  .dump(),
              {{"content-type", "application/json"}}});
    EXPECT_GE(recipient.status, 400) << recipient.body;
    auto owner = as_a(
        {"PATCH", "/tasks", "id=eq." + task, json({{"change_times", poison}}).dump(), {{"content-type", "application/json"}}});
    EXPECT_GE(owner.status, 400) << owner.body;
    auto recipient_ok = as_b({"POST",
                              "/tasks",
                              "",
                              json({{"id", list_item}, {"user_id", user_a}, {"name", "milk"}, {"category", "Grocery"}}).dump(),
                              {{"content-type", "application/json"}}});
    ASSERT_LT(recipient_ok.status, 300) << recipient_ok.body;
    EXPECT_EQ(sql("select change_times::text from tasks where id = '" + list_item + "'")[0][0], "{}");
    EXPECT_EQ(task_field("change_times"), json::object());

    // A time far ahead of the server's clock is not taken as newest: the change lands at its arrival
    // (in batch order), and a change made now still wins after it.
    auto ahead = [&](int n, const std::string& name, const std::string& t) {
        json c = change(n, "update", {{"values", {{"name", name}}}});
        c["at"] = t;
        return c;
    };
    auto far = as_a(apply(json::array({ahead(2, "first", "999999999999999-9999-z"), ahead(3, "second", "1000000000000000-0000-z"),
                                       ahead(4, "third", at(now + 86'400'000))})));
    ASSERT_EQ(far.status, 200) << far.body;
    EXPECT_EQ(statuses(far), (std::vector<std::string>{"ok", "ok", "ok"}));
    EXPECT_EQ(task_field("name"), "third");
    const std::string taken = task_field("change_times")["name"];
    EXPECT_LE(std::stoll(taken.substr(0, 15)), server_ms() + 1000) << taken;
    auto later = as_a(apply(json::array({ahead(5, "mine", at(server_ms() + 2000))})));
    EXPECT_EQ(later.json()[0].value("stale", false), false) << later.body;
    EXPECT_EQ(task_field("name"), "mine");

    // A time stored far ahead before (by any writer) blocks nothing, and is dropped at the next stamp.
    sql("update tasks set change_times = '{\"name\": \"999999999999999-9999-z\", \"completed_dates:2026-03-05\": "
        "\"999999999999999-9999-z\"}' "
        "where id = '" +
        task + "'");
    json tick = change(6, "date_add", {{"column", "completed_dates"}, {"value", "2026-03-05"}});
    tick["at"] = at(server_ms());
    as_a(apply(json::array({ahead(7, "renamed", at(server_ms())), tick})));
    EXPECT_EQ(task_field("name"), "renamed");
    EXPECT_EQ(task_field("completed_dates"), json::parse(R"(["2026-03-05"])"));
    const json times = task_field("change_times");
    for (const auto& [field, t] : times.items()) EXPECT_LT(t.get<std::string>(), "1") << field << " kept a time far ahead";
}

TEST_F(StoreChanges, EveryChangeIsAnsweredOnItsOwnWhateverItFailsOn) {
    insert_task();
    std::mt19937 random(7);
    std::string noise;
    for (int i = 0; i < 3200; ++i) noise += "abcdefghijklmnopqrstuvwxyz0123456789"[random() % 36];
    const std::string book = "10000000-0000-4000-8000-000000000004";
    json batch = json::array({
        change(2, "update", {{"values", {{"name", "before"}}}}),
        // Far past the category's bound (and too large for its index): refused by the bound, 23514.
        {{"change", change_id(3)},
         {"table", "tasks"},
         {"id", "10000000-0000-4000-8000-000000000005"},
         {"kind", "insert"},
         {"values", {{"name", "noise"}, {"category", noise}}}},
        // A check of the table: 23514.
        {{"change", change_id(4)},
         {"table", "books"},
         {"id", book},
         {"kind", "insert"},
         {"values", {{"title", "Dune"}, {"total_pages", -1}}}},
        {{"change", change_id(5)},
         {"table", "books"},
         {"id", book},
         {"kind", "insert"},
         {"values", {{"title", "Dune"}, {"total_pages", 412}}}},
        change(6, "date_add", {{"column", "completed_dates"}, {"value", "2026-03-05"}}),
    });
    auto r = as_a(apply(batch));
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(statuses(r), (std::vector<std::string>{"ok", "refused", "refused", "ok", "ok"}));
    EXPECT_EQ(r.json()[1]["code"], "23514");
    EXPECT_EQ(r.json()[2]["code"], "23514");
    EXPECT_EQ(task_field("name"), "before");
    EXPECT_EQ(task_field("completed_dates"), json::parse(R"(["2026-03-05"])"));
    EXPECT_EQ(sql("select total_pages::text from books where id = '" + book + "'")[0][0], "412");
    EXPECT_EQ(sql("select count(*) from tasks")[0][0], "1");
    // The refused change was not remembered: sent again, it is refused again, not taken for done.
    EXPECT_EQ(statuses(as_a(apply(json::array({batch[1]})))), std::vector<std::string>{"refused"});
}

} // namespace
} // namespace vantry::rest::testing

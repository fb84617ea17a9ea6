// The planner's tables driven by the exact requests the front end's store makes: first load, collection
// sync (upsert by id, delete by user and ids), profile save, user-name save and custom themes.
#include <string>
#include <vector>

#include "rest_fixture.h"

namespace vantry::rest::testing {
namespace {

using nlohmann::json;

// The quoted, comma-separated column list that the columns= parameter takes for tasks.
// completed_by is left out, so a task sync never writes that column and a value stored there by
// someone else survives the owner's next upsert.
const std::string task_columns =
    "\"id\",\"user_id\",\"name\",\"category\",\"urgency\",\"frequency\",\"start_date\",\"due_time\",\"completed_dates\","
    "\"tag\",\"workout_type\",\"exercise_type\",\"duration_min\",\"trip_id\",\"event_id\",\"target_count\",\"progress\"";

// Builds a task row that fills every column in task_columns. Optional fields are null and progress
// is an empty object, so each test sets only the fields it checks.
json task_row(const std::string& id, const std::string& user, const std::string& name) {
    return {{"id", id},
            {"user_id", user},
            {"name", name},
            {"category", "Workout"},
            {"urgency", "Medium"},
            {"frequency", "Daily"},
            {"start_date", "2026-03-05"},
            {"due_time", "09:30"},
            {"completed_dates", {"2026-03-05"}},
            {"tag", nullptr},
            {"workout_type", nullptr},
            {"exercise_type", nullptr},
            {"duration_min", nullptr},
            {"trip_id", nullptr},
            {"event_id", nullptr},
            {"target_count", nullptr},
            {"progress", json::object()}};
}

// syncCollection's upsert: an array body, so the client adds columns=.
Call sync_upsert(const std::string& table, const std::string& columns, const json& rows) {
    // Turns a POST into an upsert on id: on_conflict=id together with resolution=merge-duplicates
    // updates the row with the same id instead of failing. No return=representation is sent, so
    // success is 201 with an empty body.
    return Call{"POST",
                "/" + table,
                form({{"on_conflict", "id"}, {"columns", columns}}),
                rows.dump(),
                {{"prefer", "resolution=merge-duplicates"}, {"content-profile", "public"}}};
}

// Loads one user's rows with a select filtered by user_id. It sorts by created_at, then by id, so
// rows written in one statement still come back in a fixed order that the tests compare by index.
Call first_load(const std::string& table, const std::string& user) {
    std::vector<std::pair<std::string, std::string>> q{{"select", "*"}, {"user_id", "eq." + user}};
    q.emplace_back("order", "created_at.asc,id.asc");
    return Call{"GET", "/" + table, form(q), "", {{"accept-profile", "public"}, {"accept", "*/*"}}};
}

// Fixed ids whose text order is t1 < t2 < t3. The sort tie-break and the delete by id list are
// checked against this order.
const std::string t1 = "00000000-0000-4000-8000-000000000001";
const std::string t2 = "00000000-0000-4000-8000-000000000002";
const std::string t3 = "00000000-0000-4000-8000-000000000003";

TEST_F(PgTest, SignUpMakesTheProfileRowAndOnlyItsOwnerReadsIt) {
    // The fixture's sign-up has already made A's profile row. The checks below pin its defaults:
    // badges shown, not discoverable, no categories, no username.
    auto own = as_a({"GET", "/profiles", form({{"select", "*"}, {"id", "eq." + user_a}})});
    ASSERT_EQ(own.status, 200) << own.body;
    ASSERT_EQ(own.json().size(), 1u);
    auto row = own.json()[0];
    EXPECT_EQ(row["id"], user_a);
    EXPECT_EQ(row["badges_visible"], true);
    EXPECT_EQ(row["discoverable"], false);
    EXPECT_EQ(row["categories"], json::array());
    EXPECT_EQ(row["username"], nullptr);

    // Another user's row is not refused with an error. It is just absent: 200 with an empty array.
    auto other = as_a({"GET", "/profiles", form({{"select", "*"}, {"id", "eq." + user_b}})});
    EXPECT_EQ(other.status, 200);
    EXPECT_EQ(other.body, "[]");
    // Even with no filter, only the caller's own row comes back.
    auto all = as_a({"GET", "/profiles", form({{"select", "id"}})});
    EXPECT_EQ(all.json(), json::parse("[{\"id\":\"" + user_a + "\"}]"));
}

TEST_F(PgTest, ProfileSaveWritesEveryFieldAndAMissedRowIsVisible) {
    json body = {{"name", "Ada"},
                 {"age", "36"},
                 {"pronouns", {"she", "they"}},
                 {"gender_identity", "Woman"},
                 {"family_nickname", "Addie"},
                 {"discoverable", true},
                 {"public_age", false},
                 {"badges_visible", false},
                 {"notification_prefs", {{"messages", false}}},
                 {"favorite_lists", json::parse(R"([{"type":"category","key":"Workout"}])")},
                 {"categories", {"Self-Care", "Home"}},
                 {"join_date", "2026-03-05"},
                 {"timezone", "Europe/Paris"},
                 {"theme_id", "custom:abc"},
                 {"avatar_choice", nullptr},
                 {"updated_at", "2026-03-05T10:00:00.000Z"}};
    // return=representation makes PATCH answer 200 with the updated rows. An empty array therefore
    // means no row matched.
    Call save{"PATCH",
              "/profiles",
              form({{"id", "eq." + user_a}, {"select", "*"}}),
              body.dump(),
              {{"prefer", "return=representation"}}};
    auto saved = as_a(save);
    ASSERT_EQ(saved.status, 200) << saved.body;
    ASSERT_EQ(saved.json().size(), 1u);
    auto row = saved.json()[0];
    // Only fields that are stored as sent are compared. Fields such as age or updated_at are left
    // out of this check.
    for (const char* key :
         {"name", "pronouns", "notification_prefs", "favorite_lists", "categories", "join_date", "badges_visible", "theme_id"})
        EXPECT_EQ(row[key], body[key]) << key;

    // The same save aimed at a row the caller cannot reach answers [], which the client detects.
    Call foreign = save;
    // B sends the same filter on A's id. The row is hidden from B, so nothing is updated and A's
    // name stays Ada.
    foreign.query = form({{"id", "eq." + user_a}, {"select", "*"}});
    auto missed = as_b(foreign);
    EXPECT_EQ(missed.status, 200);
    EXPECT_EQ(missed.body, "[]");
    EXPECT_EQ(sql("select name from profiles where id = '" + user_a + "'")[0][0], "Ada");

    // Without a prefer header the same PATCH answers 204 with no body.
    Call minimal{"PATCH", "/profiles", form({{"id", "eq." + user_a}}), R"({"tagline":"hi"})"};
    auto quiet = as_a(minimal);
    EXPECT_EQ(quiet.status, 204);
    EXPECT_EQ(quiet.body, "");
}

TEST_F(PgTest, AMissingProfileRowShowsAsAnEmptySaveAndCanBeRepairedByItsOwner) {
    // The row is removed behind the API, so a later PATCH matches nothing.
    sql("delete from profiles where id = '" + user_a + "'");
    Call save{"PATCH",
              "/profiles",
              form({{"id", "eq." + user_a}, {"select", "id"}}),
              R"({"name":"Ada"})",
              {{"prefer", "return=representation"}}};
    // The client sees the missing row as an empty array, not as an error.
    EXPECT_EQ(as_a(save).body, "[]");
    // The owner may insert their own profile row, which gives 201. After that, the same PATCH
    // finds the row and returns its id.
    auto repaired = as_a({"POST", "/profiles", "", json({{"id", user_a}, {"name", "Ada"}}).dump()});
    EXPECT_EQ(repaired.status, 201) << repaired.body;
    EXPECT_EQ(as_a(save).json(), json::parse("[{\"id\":\"" + user_a + "\"}]"));
    // nobody makes a row for someone else
    sql("delete from profiles where id = '" + user_b + "'");
    // A inserting a row with B's id is refused with 403. The count check that follows confirms
    // that no row was written.
    EXPECT_EQ(as_a({"POST", "/profiles", "", json({{"id", user_b}}).dump()}).status, 403);
    EXPECT_EQ(sql("select count(*) from profiles where id = '" + user_b + "'")[0][0], "0");
}

TEST_F(PgTest, UserNameFollowsTheRuleAndIsUniqueAcrossUsers) {
    // B claims the name first, so A's case-insensitive duplicate further down collides with it.
    ASSERT_EQ(as_b({"PATCH", "/profiles", form({{"id", "eq." + user_b}}), R"({"username":"Taken.Name"})"}).status, 204);
    struct Case {
        json name;
        int status;
        const char* code;
    } cases[] = {
        {"ada_1.x", 204, ""},
        {"abcdefghij0123456789", 204, ""}, // 20 characters
        {"abcdefghij0123456789x", 400, "23514"},
        {"ab", 400, "23514"},
        {"has space", 400, "23514"},
        {"hy-phen", 400, "23514"},
        {"", 400, "23514"},
        {"taken.name", 409, "23505"}, // another letter case of B's name
        {nullptr, 204, ""},
    };
    // The cases run in order against the same row. A refused value leaves the previous one in
    // place, and the final null clears the name, which the check below relies on.
    for (const auto& c : cases) {
        json body = {{"username", c.name}};
        auto r = as_a({"PATCH", "/profiles", form({{"id", "eq." + user_a}}), body.dump()});
        EXPECT_EQ(r.status, c.status) << c.name << " " << r.body;
        // 23514 is the PostgreSQL check-violation code and 23505 is the unique-violation code. The
        // body carries them as "code".
        if (c.status >= 400) { EXPECT_EQ(r.json()["code"], c.code) << c.name; }
    }
    EXPECT_EQ(sql("select username from profiles where id = '" + user_a + "'")[0][0], nullptr);
}

TEST_F(PgTest, TaskSyncKeepsOtherWritersChangesAndDeletesExactlyTheLeavers) {
    // The array is deliberately not in id order (t2, t1, t3). The load must reorder it, so rows[0]
    // becomes got[1] and rows[1] becomes got[0].
    json rows = json::array({task_row(t2, user_a, "second"), task_row(t1, user_a, "first"), task_row(t3, user_a, "third")});
    rows[0]["target_count"] = 3;
    rows[0]["progress"] = {{"2026-03-05", 2}};
    rows[1]["duration_min"] = 45;
    auto up = as_a(sync_upsert("tasks", task_columns, rows));
    ASSERT_EQ(up.status, 201) << up.body;
    EXPECT_EQ(up.body, "");

    auto loaded = as_a(first_load("tasks", user_a));
    ASSERT_EQ(loaded.status, 200) << loaded.body;
    auto got = loaded.json();
    ASSERT_EQ(got.size(), 3u);
    // one statement, one created_at: the id breaks the tie
    EXPECT_EQ(got[0]["id"], t1);
    EXPECT_EQ(got[1]["id"], t2);
    EXPECT_EQ(got[1]["target_count"], 3);
    EXPECT_EQ(got[1]["progress"], json::parse(R"({"2026-03-05":2})"));
    // duration_min was set on rows[1], which is t1, and t1 now sits at got[0].
    EXPECT_EQ(got[0]["duration_min"], 45);
    EXPECT_EQ(got[2]["duration_min"], nullptr);
    EXPECT_EQ(got[0]["completed_dates"], json::array({"2026-03-05"}));
    EXPECT_EQ(got[0]["due_time"], "09:30");
    // completed_by was not among the sent columns, so it holds its default empty object.
    EXPECT_EQ(got[0]["completed_by"], json::object());

    // A recipient's completion lands in completed_by; the owner's next sync of the task keeps it.
    sql("update tasks set completed_by = '{\"2026-03-06\":\"" + user_b + "\"}' where id = '" + t1 + "'");
    json changed = json::array({task_row(t1, user_a, "first, renamed")});
    changed[0]["target_count"] = nullptr; // a cleared counted target
    ASSERT_EQ(as_a(sync_upsert("tasks", task_columns, changed)).status, 201);
    // After the second sync, the name and the cleared target_count follow the client. completed_by
    // keeps B's entry because it is outside the columns list.
    auto after = sql("select name, completed_by::text, target_count from tasks where id = '" + t1 + "'");
    EXPECT_EQ(after[0][0], "first, renamed");
    // jsonb prints a space after the colon, so the expected text includes it.
    EXPECT_EQ(after[0][1], "{\"2026-03-06\": \"" + user_b + "\"}");
    EXPECT_EQ(after[0][2], nullptr);

    // The delete is limited to both the owner and the listed ids, the ones that left the client's
    // collection.
    Call del{"DELETE", "/tasks", form({{"user_id", "eq." + user_a}, {"id", "in.(" + t2 + "," + t3 + ")"}}), ""};
    auto gone = as_a(del);
    EXPECT_EQ(gone.status, 204) << gone.body;
    // Only t1 is left in the whole table, so nothing beyond the two listed ids was removed.
    EXPECT_EQ(sql("select id::text from tasks order by id"), json::parse("[[\"" + t1 + "\"]]"));
}

TEST_F(PgTest, SmallCollectionsRoundTripTheirColumns) {
    // id1 sorts before id2, so within one upsert the load returns them in that order.
    const std::string id1 = "10000000-0000-4000-8000-000000000001", id2 = "10000000-0000-4000-8000-000000000002";
    struct Case {
        const char* table;
        std::string columns;
        json rows;
    } cases[] = {
        {"trips",
         R"("id","user_id","name","start_date")",
         {{{"id", id1}, {"user_id", user_a}, {"name", "Lisbon"}, {"start_date", "2026-05-01"}},
          {{"id", id2}, {"user_id", user_a}, {"name", "Undated"}, {"start_date", nullptr}}}},
        {"events",
         R"("id","user_id","name","date")",
         {{{"id", id1}, {"user_id", user_a}, {"name", "Recital"}, {"date", "2026-06-02"}}}},
        {"books",
         R"("id","user_id","title","author","total_pages","current_page")",
         {{{"id", id1}, {"user_id", user_a}, {"title", "Dune"}, {"author", ""}, {"total_pages", 0}, {"current_page", 0}},
          {{"id", id2},
           {"user_id", user_a},
           {"title", "Emma"},
           {"author", "Austen"},
           {"total_pages", 320},
           {"current_page", 12}}}},
        {"transactions",
         R"("id","user_id","name","amount","type","category","date")",
         {{{"id", id1},
           {"user_id", user_a},
           {"name", "Rent"},
           {"amount", 12.5},
           {"type", "Expense"},
           {"category", "Housing"},
           {"date", "2026-03-05"}}}},
    };
    // For each table, the rows are upserted, then loaded back by the same user, and every sent
    // field is compared by index. Empty strings, zeros and nulls must come back unchanged.
    for (const auto& c : cases) {
        auto up = as_a(sync_upsert(c.table, c.columns, c.rows));
        ASSERT_EQ(up.status, 201) << c.table << " " << up.body;
        auto got = as_a(first_load(c.table, user_a));
        ASSERT_EQ(got.status, 200) << got.body;
        auto rows = got.json();
        ASSERT_EQ(rows.size(), c.rows.size()) << c.table;
        for (std::size_t i = 0; i < rows.size(); ++i)
            for (auto& [k, v] : c.rows[i].items()) EXPECT_EQ(rows[i][k], v) << c.table << "." << k;
        // created_at was never sent, so a string here shows the table filled it in.
        EXPECT_TRUE(rows[0]["created_at"].is_string());
    }
    // The amount comes back with two decimals, as numeric text the client converts.
    EXPECT_NE(as_a(first_load("transactions", user_a)).body.find("\"amount\":12.50"), std::string::npos);
    // A transaction type outside the two values is refused.
    json bad = json::array({{{"id", id2},
                             {"user_id", user_a},
                             {"name", "x"},
                             {"amount", 1},
                             {"type", "Gift"},
                             {"category", "Other"},
                             {"date", nullptr}}});
    // The check rejects the whole upsert with 400. Because the constraint is broken, the code is
    // 23514.
    auto refused = as_a(sync_upsert("transactions", R"("id","user_id","name","amount","type","category","date")", bad));
    EXPECT_EQ(refused.status, 400);
    EXPECT_EQ(refused.json()["code"], "23514");
}

TEST_F(PgTest, CustomThemesSaveReplaceOrderAndDelete) {
    const std::string legacy = "20000000-0000-4000-8000-00000000000f", fresh = "20000000-0000-4000-8000-000000000001";
    // The one-time move of a legacy theme: a plain insert without bg_color2.
    json legacy_row = {{"id", legacy},          {"user_id", user_a},   {"name", "My Theme"},
                       {"bg_color", "#1B1716"}, {"accent", "#C09373"}, {"background_image", ""}};
    // A plain POST has no on_conflict, so it only inserts. The missing bg_color2 takes its
    // default, which is checked below as an empty string.
    auto inserted = as_a({"POST", "/custom_themes", "", legacy_row.dump()});
    ASSERT_EQ(inserted.status, 201) << inserted.body;

    json theme = {{"id", fresh},
                  {"user_id", user_a},
                  {"name", "Dusk"},
                  {"bg_color", "#111111"},
                  {"bg_color2", "#222222"},
                  {"accent", "#C09373"},
                  {"background_image", ""},
                  {"updated_at", "2026-03-05T10:00:00.000Z"}};
    // The same request is sent twice with the same id. The second send replaces bg_color and
    // empties bg_color2 instead of adding a second row.
    Call save{"POST", "/custom_themes", form({{"on_conflict", "id"}}), theme.dump(), {{"prefer", "resolution=merge-duplicates"}}};
    ASSERT_EQ(as_a(save).status, 201);
    theme["bg_color"] = "#333333";
    theme["bg_color2"] = "";
    save.body = theme.dump();
    ASSERT_EQ(as_a(save).status, 201);

    // The legacy row was created first, so it leads when sorted by created_at.
    Call ordered{"GET", "/custom_themes", form({{"select", "*"}, {"user_id", "eq." + user_a}, {"order", "created_at.asc"}})};
    auto rows = as_a(ordered).json();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]["id"], legacy);
    EXPECT_EQ(rows[0]["bg_color2"], "");
    EXPECT_EQ(rows[1]["bg_color"], "#333333");
    EXPECT_EQ(rows[1]["bg_color2"], "");

    Call del{"DELETE", "/custom_themes", form({{"id", "eq." + fresh}, {"user_id", "eq." + user_a}})};
    Call foreign_del = del;
    // B's delete of A's theme still answers 204, because the row is hidden from B rather than
    // refused. The count shows that both rows remain.
    EXPECT_EQ(as_b(foreign_del).status, 204);
    EXPECT_EQ(sql("select count(*) from custom_themes")[0][0], "2");
    EXPECT_EQ(as_a(del).status, 204);
    EXPECT_EQ(sql("select id::text from custom_themes"), json::parse("[[\"" + legacy + "\"]]"));
}

// A table of a later feature gets its owner-only rules from the one helper, and they hold for every
// command: the other user neither sees nor changes the owner's rows, nor writes rows in their name.
TEST_F(PgTest, OwnerOnlyRulesFromTheHelperKeepEachUserToTheirOwnRows) {
    // Creates a table, grants it to authenticated users and calls the helper that attaches the
    // owner rules to the given owner column.
    sql("create table if not exists public.fx_owned (id int primary key, user_id uuid not null default auth.uid(), note text);"
        "grant select, insert, update, delete on public.fx_owned to authenticated;"
        "select auth.owner_only('public.fx_owned', 'user_id')");
    // The REST layer must reload its schema before it can serve the new table. Requests sent
    // before this call would not find it.
    reload_schema();
    // Sends one insert as A when as_owner is true, otherwise as B. The owner id in the body is
    // chosen separately, so B can try to write in A's name.
    auto insert = [&](bool as_owner, int id, const std::string& owner) {
        Call c{"POST", "/fx_owned", "", json{{"id", id}, {"user_id", owner}, {"note", "n"}}.dump()};
        return as_owner ? as_a(c) : as_b(c);
    };
    EXPECT_EQ(insert(true, 1, user_a).status, 201);
    auto in_their_name = insert(false, 2, user_a);
    // B writing a row that names A as owner is refused with 403.
    EXPECT_EQ(in_their_name.status, 403) << in_their_name.body;

    EXPECT_EQ(as_b({"GET", "/fx_owned", "select=id"}).body, "[]");
    // With return=representation, an empty array means B's update and delete matched no row. A's
    // check afterwards shows the note is unchanged.
    auto changed = as_b({"PATCH", "/fx_owned", "id=eq.1", R"({"note":"mine now"})", {{"prefer", "return=representation"}}});
    EXPECT_EQ(changed.body, "[]") << changed.body;
    auto removed = as_b({"DELETE", "/fx_owned", "id=eq.1", "", {{"prefer", "return=representation"}}});
    EXPECT_EQ(removed.body, "[]") << removed.body;
    EXPECT_EQ(as_a({"GET", "/fx_owned", "select=id,note"}).json(), json::parse(R"([{"id":1,"note":"n"}])"));

    // An owner column the table does not have stops the migration instead of making a rule that never matches.
    auto r = PQexec(conn.get(), "select auth.owner_only('public.fx_owned', 'owner_id')");
    EXPECT_EQ(PQresultStatus(r), PGRES_FATAL_ERROR);
    PQclear(r);
}

} // namespace
} // namespace vantry::rest::testing

// Lists shared with other users, on the real database: who may read and write invites, shares and the
// tasks of a shared or public list, the procedures behind the sharing screens, the shape of rows written
// into another user's list, the clean-ups after a block, a removal or a deleted trip, and the two races
// (ticks of one day, acceptances of one invite) that must end in one day and one share.
#include <libpq-fe.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "rest_fixture.h"

namespace vantry::rest::testing {
namespace {

using nlohmann::json;

// Drives the list-sharing rules of the REST layer against a seeded database, one actor at a time
// or two connections at once. The ListSharing fixture creates three extra users the first time it
// sees each database. Before every test, and before every actor in run_cases, reset() truncates
// the sharing tables and reseeds the owner's tasks, trip, two invites and three shares. state()
// turns tasks, shares and invites into one string, so a test proves that a refused call changed
// nothing by comparing snapshots taken before and after. ListSharingRace reuses that seed and adds
// two raw libpq connections, keeping the first call's transaction open until the second is seen
// waiting on a lock.
const std::string g1 = "30000000-0000-4000-8000-000000000001"; // Grocery, on the shared list
const std::string g2 = "30000000-0000-4000-8000-000000000002"; // Grocery, on the shared list
const std::string f1 = "30000000-0000-4000-8000-000000000003"; // Food, not shared
const std::string t1 = "30000000-0000-4000-8000-000000000004"; // linked to the trip
// An id that no seeded row uses: the row a permitted insert creates, the missing invite for
// lookups and accepts, and later a newly inserted invite and a claimed event id.
const std::string fresh = "30000000-0000-4000-8000-000000000009";
const std::string trip = "31000000-0000-4000-8000-000000000001";
const std::string invite_view = "32000000-0000-4000-8000-000000000001";
const std::string invite_edit = "32000000-0000-4000-8000-000000000002";
const std::string share_view = "33000000-0000-4000-8000-000000000001";
const std::string share_edit = "33000000-0000-4000-8000-000000000002";
// A fixed date that every seeded task starts on and most ticks use; tests that need the current
// day read it from the server clock instead.
const std::string day = "2026-03-05";

// Order matters, because actor_name is indexed by these values; signed_out comes last, has no user
// of its own and falls to the default branch of id_of.
enum Actor { owner, viewer, editor, stranger, blocked, signed_out };
// Labels for failure messages, in the same order as Actor, so a new actor needs a new name here at
// the same position.
const char* actor_name[] = {"owner", "view recipient", "edit recipient", "stranger", "blocked person", "signed out"};

class ListSharing : public PgTest {
protected:
    // Ids of the three extra users and the database they were made in; they are static so they
    // last across the tests of a suite, and users_of tells SetUp whether this database already has
    // them.
    static inline std::string editor_id, stranger_id, blocked_id, users_of;

    // Stops after the base setup if it failed or skipped, creates the editor, stranger and blocked
    // users once per database by taking the returned ids in row order, then reseeds.
    void SetUp() override {
        PgTest::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        // Each suite has a database of its own.
        if (users_of != database) {
            users_of = database;
            auto u = sql("insert into auth.users (email) values ('e@example.test'), ('s@example.test'), ('k@example.test') "
                         "returning id::text");
            editor_id = u[0][0];
            stranger_id = u[1][0];
            blocked_id = u[2][0];
        }
        // reset runs for every test, even when the users already existed, so no test sees rows
        // that an earlier test left.
        reset();
    }

    // Maps an actor to a user id: the owner and the view recipient are the base fixture's user_a
    // and user_b, and the other three are the users made in SetUp.
    std::string id_of(Actor a) {
        switch (a) {
            case owner: return user_a;
            case viewer: return user_b;
            case editor: return editor_id;
            case stranger: return stranger_id;
            case blocked: return blocked_id;
            default: return "";
        }
    }
    // Every request in these tests goes through here, so a case names only the actor, and the call
    // is sent with that actor's id as its principal.
    Reply as(Actor a, const Call& call) { return request(Principal{id_of(a)}, call); }

    // The owner A's Grocery list, shared by a view and an edit invite; B holds the view share, E the
    // edit share; K held an edit share until A blocked K.
    void reset() {
        // Truncating the removal records as well reopens any link that a previous case closed, and
        // cascade clears rows that depend on these tables.
        sql("truncate public.tasks, public.trips, public.list_shares, public.list_share_invites, public.blocked_users, "
            "app_private.list_share_removals cascade");
        // The names are put back because one test blanks B's name, and public_lists is emptied
        // because another test makes Food public; usernames are cleared as well.
        sql("update profiles set name = case id when '" + user_a + "' then 'Ada' when '" + user_b + "' then 'Bo' when '" +
            editor_id + "' then 'Eve' else '' end, username = null, public_lists = '[]'");
        sql("insert into trips (id, user_id, name) values ('" + trip + "', '" + user_a + "', 'Lisbon')");
        // The two Grocery rows make up the shared list; f1 and t1 are the owner's private rows,
        // and t1 carries the trip id so that reads by trip can be checked.
        sql("insert into tasks (id, user_id, name, category, frequency, start_date, trip_id) values "
            "('" +
            g1 + "', '" + user_a + "', 'milk', 'Grocery', 'One-time', '" + day +
            "', null), "
            "('" +
            g2 + "', '" + user_a + "', 'eggs', 'Grocery', 'One-time', '" + day +
            "', null), "
            "('" +
            f1 + "', '" + user_a + "', 'oats', 'Food', 'Daily', '" + day +
            "', null), "
            "('" +
            t1 + "', '" + user_a + "', 'passport', 'Travel', 'One-time', '" + day + "', '" + trip + "')");
        // Both invites point at the same Grocery list and differ only in permission.
        sql("insert into list_share_invites (id, owner_id, list_type, list_key, list_name, permission) values "
            "('" +
            invite_view + "', '" + user_a +
            "', 'category', 'Grocery', 'Grocery', 'view'), "
            "('" +
            invite_edit + "', '" + user_a + "', 'category', 'Grocery', 'Grocery', 'edit')");
        // The third share, with a random id, is K's; it exists so that the block below has a share
        // to end, and later tests expect K to hold none.
        sql("insert into list_shares (id, owner_id, owner_name, list_type, list_key, list_name, shared_with_id, permission, "
            "invite_id) values "
            "('" +
            share_view + "', '" + user_a + "', 'Ada', 'category', 'Grocery', 'Grocery', '" + user_b + "', 'view', '" +
            invite_view +
            "'), "
            "('" +
            share_edit + "', '" + user_a + "', 'Ada', 'category', 'Grocery', 'Grocery', '" + editor_id + "', 'edit', '" +
            invite_edit +
            "'), "
            "(gen_random_uuid(), '" +
            user_a + "', 'Ada', 'category', 'Grocery', 'Grocery', '" + blocked_id + "', 'edit', '" + invite_edit + "')");
        // The block goes through the procedure rather than a row insert, so its effects on K's
        // share and on A's links become part of the seed; a failed assertion returns from reset
        // and marks the test as failed.
        auto block = request(Principal{user_a}, rpc("block_user", {{"p_target", blocked_id}}));
        ASSERT_EQ(block.status, 204) << block.body;
    }

    // Everything the sharing rules guard, as one text: a refused call must leave it as it was.
    std::string state() {
        // Rows are ordered by id and written as JSON text, so two snapshots match exactly when no
        // row in the three tables was added, dropped or changed; blocked_users and the removal
        // records are not included, and concat_ws skips the null aggregate of an empty table.
        return sql("select concat_ws('|', "
                   "(select string_agg(to_jsonb(t)::text, ',' order by id) from tasks t), "
                   "(select string_agg(to_jsonb(s)::text, ',' order by id) from list_shares s), "
                   "(select string_agg(to_jsonb(i)::text, ',' order by id) from list_share_invites i))")[0][0];
    }

    // An error status counts as zero rows, and so does an empty body, a body that does not parse,
    // or JSON null; an array counts its elements, and any other value, such as one object or a
    // procedure's scalar, counts as one. For example, a 200 whose body is an array of two objects
    // gives 2.
    static std::size_t rows_of(const Reply& r) {
        if (r.status >= 400) return 0;
        auto j = json::parse(r.body.empty() ? "[]" : r.body, nullptr, false);
        if (j.is_discarded() || j.is_null()) return 0;
        return j.is_array() ? j.size() : 1;
    }

    // One row of a permission table: what to send, whether it reads or writes, how many rows an
    // allowed read returns, and who is allowed; an empty allowed list means nobody.
    struct Case {
        const char* action;
        Call call;
        // A read counts the rows it returns; a write must change something when allowed.
        bool reads;
        // Only read cases use this count; write cases pass zero.
        std::size_t rows;
        std::vector<Actor> allowed;
    };

    // Every actor against every action, each from the same starting state; a refused call changes nothing.
    void run_cases(const std::vector<Case>& cases) {
        for (const auto& c : cases)
            for (Actor a : {owner, viewer, editor, stranger, blocked, signed_out}) {
                // Each actor starts from a fresh seed, because an allowed write by one actor would
                // otherwise change what the next actor sees.
                reset();
                auto before = state();
                auto r = as(a, c.call);
                bool allowed = std::find(c.allowed.begin(), c.allowed.end(), a) != c.allowed.end();
                std::string label =
                    std::string(c.action) + " by " + actor_name[a] + ": " + std::to_string(r.status) + " " + r.body;
                // No actor may make the server fail, and every body must be JSON or empty, whether
                // or not the call is allowed.
                EXPECT_LT(r.status, 500) << label;
                EXPECT_NO_THROW(json::parse(r.body.empty() ? "null" : r.body)) << label;
                if (c.reads) {
                    // A refused read may answer with an error or with an empty result, since
                    // rows_of counts both as zero; even an allowed read must change nothing.
                    EXPECT_EQ(rows_of(r), allowed ? c.rows : 0u) << label;
                    EXPECT_EQ(state(), before) << label;
                } else if (allowed) {
                    EXPECT_LT(r.status, 300) << label;
                    // An allowed write must both succeed and leave a visible change, so a 2xx that
                    // touched no row fails here.
                    EXPECT_NE(state(), before) << label;
                } else {
                    // A refused write may answer with any status below 500, including a 2xx that
                    // filtered every row away; only the snapshot decides.
                    EXPECT_EQ(state(), before) << label;
                }
            }
    }
};

// A complete task row for a POST; tests change fields on the returned object before dumping it.
json task_body(const std::string& id, const std::string& owner_id, const std::string& category) {
    return {{"id", id},
            {"user_id", owner_id},
            {"name", "bread"},
            {"category", category},
            {"urgency", "Medium"},
            {"frequency", "One-time"},
            {"start_date", day},
            {"completed_dates", json::array()}};
}

// Grocery reads are open to the owner and to both recipients, while anything off the list, the
// trip's task included, is the owner's alone. Only the edit recipient may add to the list and
// delete from it. No recipient may rename or tick through a plain update, and ticking goes only
// through the procedure, which the owner cannot use and which refuses a task off the list.
TEST_F(ListSharing, TasksOfASharedListByActor) {
    run_cases({
        {"read the list",
         {"GET", "/tasks", form({{"select", "id"}, {"user_id", "eq." + user_a}, {"category", "eq.Grocery"}})},
         true,
         2,
         {owner, viewer, editor}},
        {"read a task off the list", {"GET", "/tasks", form({{"select", "id"}, {"id", "eq." + f1}})}, true, 1, {owner}},
        {"read the trip's task", {"GET", "/tasks", form({{"select", "id"}, {"trip_id", "eq." + trip}})}, true, 1, {owner}},
        {"insert into the list", {"POST", "/tasks", "", task_body(fresh, user_a, "Grocery").dump()}, false, 0, {owner, editor}},
        {"insert off the list", {"POST", "/tasks", "", task_body(fresh, user_a, "Food").dump()}, false, 0, {owner}},
        {"rename", {"PATCH", "/tasks", form({{"id", "eq." + g1}}), R"({"name":"oat milk"})"}, false, 0, {owner}},
        {"tick by update",
         {"PATCH", "/tasks", form({{"id", "eq." + g1}}), R"({"completed_dates":["2026-03-05"]})"},
         false,
         0,
         {owner}},
        {"delete from the list", {"DELETE", "/tasks", form({{"id", "eq." + g1}}), ""}, false, 0, {owner, editor}},
        {"delete off the list", {"DELETE", "/tasks", form({{"id", "eq." + f1}}), ""}, false, 0, {owner}},
        {"toggle_shared_task_complete",
         rpc("toggle_shared_task_complete", {{"p_task_id", g1}, {"p_date", day}}),
         false,
         0,
         {viewer, editor}},
        {"toggle a task off the list", rpc("toggle_shared_task_complete", {{"p_task_id", f1}, {"p_date", day}}), false, 0, {}},
    });
}

// Shares can be read and deleted only by the person who owns them or holds them. Nobody inserts or
// edits a share or changes an invite directly, and invites are read only by their owner. Anyone
// signed in may create an invite in their own name, but only the owner may create one that names
// the owner.
TEST_F(ListSharing, SharesAndInvitesByActor) {
    // The body has no owner_id, so the server must take it from the caller; that is why every
    // signed-in actor may post it.
    json own_invite = {{"list_type", "category"}, {"list_key", "Home"}, {"list_name", "Home"}, {"permission", "view"}};
    json forged_invite = own_invite;
    forged_invite["owner_id"] = user_a;
    // Names a list that the edit invite does not cover; no actor may insert it, not even the
    // owner.
    json forged_share = {{"owner_id", user_a},  {"list_type", "category"}, {"list_key", "Food"},
                         {"list_name", "Food"}, {"permission", "edit"},    {"invite_id", invite_edit}};
    run_cases({
        {"read B's share",
         {"GET", "/list_shares", form({{"select", "id"}, {"id", "eq." + share_view}})},
         true,
         1,
         {owner, viewer}},
        {"delete B's share", {"DELETE", "/list_shares", form({{"id", "eq." + share_view}}), ""}, false, 0, {owner, viewer}},
        {"insert a share", {"POST", "/list_shares", "", forged_share.dump()}, false, 0, {}},
        {"raise B's permission",
         {"PATCH", "/list_shares", form({{"id", "eq." + share_view}}), R"({"permission":"edit"})"},
         false,
         0,
         {}},
        {"list the invites", {"GET", "/list_share_invites", form({{"select", "id"}})}, true, 2, {owner}},
        {"read an invite by id",
         {"GET", "/list_share_invites", form({{"select", "id"}, {"id", "eq." + invite_view}})},
         true,
         1,
         {owner}},
        {"make an invite of one's own",
         {"POST", "/list_share_invites", "", own_invite.dump()},
         false,
         0,
         {owner, viewer, editor, stranger, blocked}},
        {"make an invite in the owner's name", {"POST", "/list_share_invites", "", forged_invite.dump()}, false, 0, {owner}},
        {"change an invite",
         {"PATCH", "/list_share_invites", form({{"id", "eq." + invite_view}}), R"({"permission":"edit"})"},
         false,
         0,
         {}},
        {"delete an invite", {"DELETE", "/list_share_invites", form({{"id", "eq." + invite_view}}), ""}, false, 0, {}},
    });
}

// Looking up an invite works for anyone signed in except the blocked person, and a missing id
// yields nothing, even to the owner. Accepting counts as allowed only where it adds or changes a
// share. Participant names go to members only, and blocking the owner changes state only for
// someone who holds one of the owner's shares.
TEST_F(ListSharing, ProceduresByActor) {
    run_cases({
        {"get_list_share_invite",
         rpc("get_list_share_invite", {{"p_id", invite_view}}),
         true,
         1,
         {owner, viewer, editor, stranger}},
        {"get_list_share_invite of no invite", rpc("get_list_share_invite", {{"p_id", fresh}}), true, 0, {}},
        // B is raised to edit, the stranger joins; E already holds exactly this share.
        {"accept_list_share_invite",
         rpc("accept_list_share_invite", {{"p_invite_id", invite_edit}}),
         false,
         0,
         {viewer, stranger}},
        {"list_participant_names",
         rpc("list_participant_names", {{"p_owner", user_a}, {"p_type", "category"}, {"p_key", "Grocery"}}),
         true,
         3,
         {owner, viewer, editor}},
        {"block_user of the owner ends the blocker's shares",
         rpc("block_user", {{"p_target", user_a}}),
         false,
         0,
         {viewer, editor}},
    });
}

TEST_F(ListSharing, AcceptingKeepsOneSharePerListWithTheLatestPermission) {
    // E accepting the edit invite it already holds gets back the same share id rather than a
    // second row.
    auto again = as(editor, rpc("accept_list_share_invite", {{"p_invite_id", invite_edit}}));
    ASSERT_EQ(again.status, 200) << again.body;
    EXPECT_EQ(again.json(), share_edit);
    // Accepting the view invite lowers E to view and points the share at that invite, still under
    // the same id, as the following count and minima show.
    auto lower = as(editor, rpc("accept_list_share_invite", {{"p_invite_id", invite_view}}));
    ASSERT_EQ(lower.status, 200) << lower.body;
    EXPECT_EQ(lower.json(), share_edit);
    EXPECT_EQ(
        sql("select count(*), min(permission), min(invite_id::text) from list_shares where shared_with_id = '" + editor_id + "'"),
        json::parse("[[\"1\", \"view\", \"" + invite_view + "\"]]"));

    // The server copies the share from the invite, whatever the caller would have it be.
    auto joined = as(stranger, rpc("accept_list_share_invite", {{"p_invite_id", invite_view}}));
    ASSERT_EQ(joined.status, 200) << joined.body;
    // The row is read back from the table so that each field copied from the invite, the owner's
    // name included, is checked.
    auto row = sql("select owner_id::text, owner_name, list_type, list_key, list_name, permission from list_shares where id = '" +
                   joined.json().get<std::string>() + "'");
    EXPECT_EQ(row, json::parse("[[\"" + user_a + "\", \"Ada\", \"category\", \"Grocery\", \"Grocery\", \"view\"]]"));

    // The owner cannot join their own list, an unknown invite is reported with code P0002, and
    // text that is not a uuid is refused as a bad request.
    auto own = as(owner, rpc("accept_list_share_invite", {{"p_invite_id", invite_view}}));
    EXPECT_EQ(own.status, 400) << own.body;
    auto none = as(stranger, rpc("accept_list_share_invite", {{"p_invite_id", fresh}}));
    EXPECT_EQ(none.status, 400) << none.body;
    EXPECT_EQ(none.json()["code"], "P0002");
    auto bad = as(stranger, rpc("accept_list_share_invite", {{"p_invite_id", "not-a-uuid"}}));
    EXPECT_EQ(bad.status, 400) << bad.body;
}

// A posted invite ignores the owner name and creation time in its body: the name comes from the
// caller's profile, or becomes Someone when that name is only blanks, and the server sets
// created_at. Comparing against 2020 as strings works because ISO timestamps sort by year first.
TEST_F(ListSharing, InvitesTakeTheOwnersNameAndTheirOwnTime) {
    json body = {{"list_type", "category"}, {"list_key", "Home"},    {"list_name", "Home"},
                 {"permission", "edit"},    {"owner_name", "Admin"}, {"created_at", "2000-01-01T00:00:00Z"}};
    // The object accept header makes the reply a single object, so this reply is indexed by key,
    // while the next one, without that header, is indexed by [0].
    auto made = as(owner, {"POST",
                           "/list_share_invites",
                           form({{"select", "*"}}),
                           body.dump(),
                           {{"prefer", "return=representation"}, {"accept", "application/vnd.pgrst.object+json"}}});
    ASSERT_EQ(made.status, 201) << made.body;
    EXPECT_EQ(made.json()["owner_name"], "Ada");
    EXPECT_EQ(made.json()["owner_id"], user_a);
    EXPECT_GT(made.json()["created_at"].get<std::string>(), "2020");
    sql("update profiles set name = '  ' where id = '" + user_b + "'");
    auto nameless =
        as(viewer,
           {"POST", "/list_share_invites", form({{"select", "owner_name"}}), body.dump(), {{"prefer", "return=representation"}}});
    ASSERT_EQ(nameless.status, 201) << nameless.body;
    EXPECT_EQ(nameless.json()[0]["owner_name"], "Someone");

    // Each body breaks one rule: an unknown list type, an empty list key, or a permission of
    // public.
    for (const char* bad :
         {R"({"list_type":"group","list_key":"x","list_name":"x"})", R"({"list_type":"category","list_key":"","list_name":"x"})",
          R"({"list_type":"category","list_key":"Home","list_name":"Home","permission":"public"})"}) {
        auto r = as(owner, {"POST", "/list_share_invites", "", bad});
        EXPECT_EQ(r.status, 400) << bad << " " << r.body;
    }
}

TEST_F(ListSharing, ARemovalClosesOlderLinksToThatPersonOnly) {
    // It is the owner, not B, who deletes B's share, and that is what makes it a removal for the
    // checks that follow.
    ASSERT_EQ(as(owner, {"DELETE", "/list_shares", form({{"id", "eq." + share_view}}), ""}).status, 204);
    EXPECT_EQ(rows_of(as(viewer, rpc("get_list_share_invite", {{"p_id", invite_view}}))), 0u);
    auto refused = as(viewer, rpc("accept_list_share_invite", {{"p_invite_id", invite_view}}));
    EXPECT_EQ(refused.status, 403) << refused.body;
    // Others still use the link; a new link lets the removed person back.
    EXPECT_EQ(as(stranger, rpc("accept_list_share_invite", {{"p_invite_id", invite_view}})).status, 200);
    // The new invite is inserted directly, and its permission is left to the column default.
    sql("insert into list_share_invites (id, owner_id, list_type, list_key, list_name) values ('" + fresh + "', '" + user_a +
        "', 'category', 'Grocery', 'Grocery')");
    EXPECT_EQ(as(viewer, rpc("accept_list_share_invite", {{"p_invite_id", fresh}})).status, 200);

    // Leaving is not a removal: the same link works again.
    ASSERT_EQ(as(editor, {"DELETE", "/list_shares", form({{"id", "eq." + share_edit}}), ""}).status, 204);
    EXPECT_EQ(as(editor, rpc("accept_list_share_invite", {{"p_invite_id", invite_edit}})).status, 200);
}

TEST_F(ListSharing, ABlockEndsSharesBothWaysAndClosesLinksAcrossThePair) {
    // K's share went with A's block (reset); K sees no invite of A's and cannot join or read.
    EXPECT_EQ(sql("select count(*) from list_shares where shared_with_id = '" + blocked_id + "'")[0][0], "0");
    // As if the invite did not exist.
    EXPECT_EQ(as(blocked, rpc("accept_list_share_invite", {{"p_invite_id", invite_view}})).json()["code"], "P0002");

    // B shares a list with A and holds A's list; B blocks A: both shares go.
    sql("insert into list_shares (owner_id, owner_name, list_type, list_key, list_name, shared_with_id, permission) values ('" +
        user_b + "', 'Bo', 'category', 'Home', 'Home', '" + user_a + "', 'view')");
    // B holds a view share of A's Grocery and now also owns one shared with A; after B blocks A
    // neither remains, while E's share of the same list is untouched.
    ASSERT_EQ(as(viewer, rpc("block_user", {{"p_target", user_a}})).status, 204);
    EXPECT_EQ(sql("select count(*) from list_shares where '" + user_b + "' in (owner_id, shared_with_id)")[0][0], "0");
    EXPECT_EQ(sql("select count(*) from list_shares where shared_with_id = '" + editor_id + "'")[0][0], "1");
    EXPECT_EQ(rows_of(as(viewer, rpc("get_list_share_invite", {{"p_id", invite_view}}))), 0u);
    // Unblocking restores nothing, and the old link stays closed.
    sql("delete from blocked_users");
    EXPECT_EQ(as(viewer, rpc("accept_list_share_invite", {{"p_invite_id", invite_view}})).status, 403);
}

TEST_F(ListSharing, PublicKindsAreReadableBySignedInPeopleOnly) {
    // Only Food is made public, so the Grocery read at the end checks that one public kind opens
    // nothing else.
    sql("update profiles set public_lists = '[{\"type\":\"category\",\"key\":\"Food\"}]' where id = '" + user_a + "'");
    Call read{"GET", "/tasks", form({{"select", "id"}, {"user_id", "eq." + user_a}, {"category", "eq.Food"}})};
    EXPECT_EQ(rows_of(as(stranger, read)), 1u);
    EXPECT_EQ(rows_of(as(viewer, read)), 1u);
    EXPECT_EQ(rows_of(as(blocked, read)), 0u);
    EXPECT_EQ(rows_of(as(signed_out, read)), 0u);
    // The three plain writes are not checked by status, since a filtered write can still answer
    // 2xx; the snapshot alone decides.
    auto before = state();
    as(stranger, {"DELETE", "/tasks", form({{"id", "eq." + f1}}), ""});
    as(stranger, {"POST", "/tasks", "", task_body(fresh, user_a, "Food").dump()});
    as(stranger, {"PATCH", "/tasks", form({{"id", "eq." + f1}}), R"({"name":"x"})"});
    // The toggle is also checked by status, because a 204 would mean that a stranger ticked a
    // public task.
    EXPECT_NE(as(stranger, rpc("toggle_shared_task_complete", {{"p_task_id", f1}, {"p_date", day}})).status, 204);
    EXPECT_EQ(state(), before);
    // A kind that is not public stays private.
    EXPECT_EQ(rows_of(as(stranger, {"GET", "/tasks", form({{"select", "id"}, {"category", "eq.Grocery"}})})), 0u);
}

// An edit recipient's insert keeps only what an item may carry. The name is trimmed and the
// category kept, frequency and urgency are forced to One-time and Medium, and the completion,
// progress, count, tag, duration and time fields are emptied or nulled, whatever the body sent.
TEST_F(ListSharing, RowsWrittenIntoAnotherUsersListTakeTheItemShape) {
    json body = task_body(fresh, user_a, "Grocery");
    body.update({{"frequency", "Daily"},
                 {"completed_dates", {day}},
                 {"progress", {{day, 3}}},
                 {"target_count", 5},
                 {"completed_by", {{day, editor_id}}},
                 {"tag", "x"},
                 {"duration_min", 30},
                 {"due_time", "09:00"},
                 {"urgency", "Urgent"},
                 {"name", "  bread  "}});
    ASSERT_EQ(as(editor, {"POST", "/tasks", "", body.dump()}).status, 201);
    EXPECT_EQ(sql("select name, category, frequency, urgency, completed_dates::text, progress::text, completed_by::text, "
                  "target_count, tag, duration_min, due_time from tasks where id = '" +
                  fresh + "'"),
              json::parse(R"([["bread","Grocery","One-time","Medium","{}","{}","{}",null,null,null,null]])"));

    // A name of only spaces and a name of 201 characters are both refused with 400; each attempt
    // uses a new id so that a duplicate key cannot be the cause.
    for (const std::string& name : {std::string("   "), std::string(201, 'x')}) {
        body = task_body("30000000-0000-4000-8000-00000000000a", user_a, "Grocery");
        body["name"] = name;
        EXPECT_EQ(as(editor, {"POST", "/tasks", "", body.dump()}).status, 400) << name.size();
    }

    // Into a trip list: "Personal" with only the trip's id.
    sql("insert into list_shares (owner_id, list_type, list_key, shared_with_id, permission) values ('" + user_a +
        "', 'trip', '" + trip + "', '" + stranger_id + "', 'edit')");
    // The stranger now holds edit on the trip. The body claims Travel and an event id, yet the
    // stored row is Personal, keeps the trip id and has no event id.
    body = task_body("30000000-0000-4000-8000-00000000000b", user_a, "Travel");
    body["trip_id"] = trip;
    body["event_id"] = fresh;
    ASSERT_EQ(as(stranger, {"POST", "/tasks", "", body.dump()}).status, 201);
    EXPECT_EQ(sql("select category, trip_id::text, event_id from tasks where id = '30000000-0000-4000-8000-00000000000b'"),
              json::parse("[[\"Personal\", \"" + trip + "\", null]]"));
    // Two rows come back through the trip share: the owner's t1 and the stranger's new task.
    EXPECT_EQ(rows_of(as(stranger, {"GET", "/tasks", form({{"select", "id"}, {"trip_id", "eq." + trip}})})), 2u);
}

TEST_F(ListSharing, TicksRecordTheirAuthorAndTheOwnersEditsKeepThem) {
    // A view recipient may tick through the procedure; the tick stores the day in completed_dates
    // and B's id under that day in completed_by.
    ASSERT_EQ(as(viewer, rpc("toggle_shared_task_complete", {{"p_task_id", g1}, {"p_date", day}})).status, 204);
    EXPECT_EQ(sql("select completed_dates::text, completed_by ->> '" + day + "' from tasks where id = '" + g1 + "'"),
              json::parse("[[\"{2026-03-05}\", \"" + user_b + "\"]]"));
    // The owner's sync sends the rename alone.
    json change = {{"change", "34000000-0000-4000-8000-000000000001"},
                   {"table", "tasks"},
                   {"id", g1},
                   {"kind", "update"},
                   {"values", {{"name", "oat milk"}}}};
    // Each change carries its own id, table, row id and kind, and an update lists only the columns
    // it sets.
    auto renamed = as(owner, rpc("apply_changes", {{"changes", json::array({change})}}));
    ASSERT_EQ(renamed.status, 200) << renamed.body;
    EXPECT_EQ(sql("select name, completed_dates::text, completed_by ->> '" + day + "' from tasks where id = '" + g1 + "'"),
              json::parse("[[\"oat milk\", \"{2026-03-05}\", \"" + user_b + "\"]]"));
    // Ticking again takes the day and its author out; the owner's untick takes the author out too.
    ASSERT_EQ(as(editor, rpc("toggle_shared_task_complete", {{"p_task_id", g1}, {"p_date", day}})).status, 204);
    EXPECT_EQ(sql("select completed_dates::text, completed_by::text from tasks where id = '" + g1 + "'"),
              json::parse(R"([["{}","{}"]])"));
    // E ticks again so the owner has a day to untick; a date_remove of that day from
    // completed_dates must also drop its entry in completed_by.
    ASSERT_EQ(as(editor, rpc("toggle_shared_task_complete", {{"p_task_id", g1}, {"p_date", day}})).status, 204);
    change = {{"change", "34000000-0000-4000-8000-000000000002"},
              {"table", "tasks"},
              {"id", g1},
              {"kind", "date_remove"},
              {"column", "completed_dates"},
              {"value", day}};
    ASSERT_EQ(as(owner, rpc("apply_changes", {{"changes", json::array({change})}})).status, 200);
    EXPECT_EQ(sql("select completed_by::text from tasks where id = '" + g1 + "'")[0][0], "{}");

    // Unpadded, impossible and non-date inputs are refused with 400 rather than coerced.
    for (const char* bad : {"2026-3-5", "2026-02-30", "", "yesterday"}) {
        auto r = as(viewer, rpc("toggle_shared_task_complete", {{"p_task_id", g1}, {"p_date", bad}}));
        EXPECT_EQ(r.status, 400) << bad << " " << r.body;
    }
}

// What the recipient asks for is what is stored, whatever the view showed; without p_done the call flips.
TEST_F(ListSharing, TicksSetTheDayAsAskedWhateverIsStored) {
    struct Row {
        bool stored_done;
        json done; // null: the call without p_done
        bool expect_done;
    };
    // The six rows pair each stored state with asking done, asking not done, and flipping; for
    // example, stored false with no p_done ends done, with B as the author.
    for (const Row& c : {Row{false, true, true}, Row{true, true, true}, Row{true, false, false}, Row{false, false, false},
                         Row{false, nullptr, true}, Row{true, nullptr, false}}) {
        // Stored ticks are written directly and credited to E, so a result that still names E
        // shows that the day was left alone rather than ticked again.
        sql("update tasks set completed_dates = " + std::string(c.stored_done ? "'{" + day + "}'" : "'{}'") +
            ", completed_by = " + (c.stored_done ? "'{\"" + day + "\": \"" + editor_id + "\"}'" : "'{}'") + " where id = '" + g1 +
            "'");
        json args = {{"p_task_id", g1}, {"p_date", day}};
        if (!c.done.is_null()) args["p_done"] = c.done;
        auto r = as(viewer, rpc("toggle_shared_task_complete", args));
        std::string label = "stored " + std::to_string(c.stored_done) + ", asked " + c.done.dump();
        ASSERT_EQ(r.status, 204) << label << " " << r.body;
        // A day already done keeps the name of whoever ticked it first.
        std::string by = c.expect_done ? (c.stored_done ? editor_id : user_b) : "";
        EXPECT_EQ(
            sql("select completed_dates::text, coalesce(completed_by ->> '" + day + "', '') from tasks where id = '" + g1 + "'"),
            json::parse("[[\"" + std::string(c.expect_done ? "{" + day + "}" : "{}") + "\", \"" + by + "\"]]"))
            << label;
    }
}

// A day that is today nowhere on earth is refused, with the old call shape too; a one-time item's own
// day is the one other day the view ticks it on.
TEST_F(ListSharing, OnlyADayThatIsTodaySomewhereIsTicked) {
    // A daily task is added for these rows because its start day is not today, whereas g1, a
    // one-time task, is accepted on its own day.
    const std::string daily = "30000000-0000-4000-8000-00000000000c";
    // The server clock gives the edges: UTC minus 12 hours gives the date at the westmost offset
    // and UTC plus 14 hours the date at the eastmost. So west and east are today somewhere, while
    // the day before west and the day after east are today nowhere. For example, at 20:00 UTC on
    // day N, west is N and east is N+1, so N-1 and N+2 are refused.
    auto edges = sql(
        "select to_char((now() at time zone 'UTC' - interval '12 hours')::date + d, 'YYYY-MM-DD') "
        "from unnest(array[-1, 0]) d union all "
        "select to_char((now() at time zone 'UTC' + interval '14 hours')::date + d, 'YYYY-MM-DD') from unnest(array[0, 1]) d");
    const std::string before_west = edges[0][0], west = edges[1][0], east = edges[2][0], after_east = edges[3][0];
    struct Row {
        std::string task, date;
        bool accepted;
    };
    // Each row runs twice, once with p_done true and once without it, so the date rule is checked
    // for both call shapes.
    for (const Row& c : {Row{daily, west, true}, Row{daily, east, true}, Row{daily, before_west, false},
                         Row{daily, after_east, false}, Row{daily, "0001-01-01", false}, Row{daily, "9999-12-31", false},
                         Row{daily, day, false}, Row{g1, day, true}, Row{g1, "2026-03-04", false}, Row{g1, "9999-12-31", false}})
        for (bool with_done : {true, false}) {
            // Reseeding inside the loop removes the daily task and any tick that the previous
            // iteration made.
            reset();
            if (c.task == daily)
                sql("insert into tasks (id, user_id, name, category, frequency, start_date) values ('" + daily + "', '" + user_a +
                    "', 'water', 'Grocery', 'Daily', '" + day + "')");
            auto was = state();
            json args = {{"p_task_id", c.task}, {"p_date", c.date}};
            if (with_done) args["p_done"] = true;
            auto r = as(viewer, rpc("toggle_shared_task_complete", args));
            std::string label = c.task + " on " + c.date + (with_done ? " asking done" : " flipping") + ": " + r.body;
            if (c.accepted) {
                EXPECT_EQ(r.status, 204) << label;
                EXPECT_EQ(sql("select '" + c.date + "' = any (completed_dates) from tasks where id = '" + c.task + "'")[0][0],
                          "t")
                    << label;
            } else {
                EXPECT_EQ(r.status, 400) << label;
                EXPECT_EQ(json::parse(r.body).value("message", ""), "Only today can be ticked, or a one-time item's own day")
                    << label;
                // A refused tick must leave every task, share and invite as it was.
                EXPECT_EQ(state(), was) << label;
            }
        }
}

// Deleting the trip must take its trip share, its trip invite and any removal record for it, and
// must leave the two Grocery shares that remain after reset.
TEST_F(ListSharing, DeletingATripTakesItsSharesAndInvites) {
    sql("insert into list_share_invites (owner_id, list_type, list_key, list_name) values ('" + user_a + "', 'trip', '" + trip +
        "', 'Lisbon')");
    sql("insert into list_shares (owner_id, list_type, list_key, shared_with_id, permission) values ('" + user_a +
        "', 'trip', '" + trip + "', '" + user_b + "', 'view')");
    ASSERT_EQ(as(owner, {"DELETE", "/trips", form({{"id", "eq." + trip}}), ""}).status, 204);
    EXPECT_EQ(sql("select count(*) from list_shares where list_type = 'trip'")[0][0], "0");
    EXPECT_EQ(sql("select count(*) from list_share_invites where list_type = 'trip'")[0][0], "0");
    EXPECT_EQ(sql("select count(*) from app_private.list_share_removals where list_type = 'trip'")[0][0], "0");
    EXPECT_EQ(sql("select count(*) from list_shares where list_type = 'category'")[0][0], "2");
}

// Races, on two connections of their own: the second call starts while the first holds its transaction
// open, and is let through only once it waits for the first.
class ListSharingRace : public ListSharing {
protected:
    // Opens a further connection to the test database and begins work as the given user, with role
    // authenticated and that user as sub; race later commits it.
    pgtest::Conn open_as(const std::string& user) {
        pgtest::Conn c(PQconnectdb(fresh_db->url().c_str()));
        EXPECT_EQ(PQstatus(c.get()), CONNECTION_OK) << PQerrorMessage(c.get());
        json claims = {{"role", "authenticated"}, {"aal", "aal1"}, {"sub", user}};
        pgtest::begin_as(c.get(), "authenticated", claims.dump());
        return c;
    }
    // Sends `second` on `c2`, waits until it is blocked behind c1's lock, commits c1, then reads c2's answer.
    std::pair<std::string, std::string> race(pgtest::Conn c1, pgtest::Conn c2, const std::string& first,
                                             const std::string& second) {
        // The first call runs to completion, but its transaction stays open, so any locks it took
        // are still held.
        std::string a = pgtest::run(c1.get(), first);
        // The second connection's backend pid is what the polling below looks for in
        // pg_stat_activity.
        int pid = PQbackendPID(c2.get());
        EXPECT_EQ(PQsendQuery(c2.get(), second.c_str()), 1);
        bool waiting = false;
        // Polls from the fixture's own connection up to 200 times, 20 ms apart, which is about
        // four seconds, until the second backend reports a lock wait.
        for (int i = 0; i < 200 && !waiting; ++i) {
            waiting = sql("select count(*) from pg_stat_activity where pid = " + std::to_string(pid) +
                          " and wait_event_type = 'Lock'")[0][0] == "1";
            if (!waiting) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_TRUE(waiting) << "the second call never waited for the first";
        // Committing the first transaction releases its locks, and only then can the second call
        // finish.
        pgtest::run(c1.get(), "commit");
        std::string b;
        // Drains every result of the asynchronous query; the first column of the first row is the
        // second call's answer, and an error result fails the test while still letting the loop
        // end.
        while (PGresult* r = PQgetResult(c2.get())) {
            EXPECT_EQ(PQresultStatus(r), PGRES_TUPLES_OK) << PQresultErrorMessage(r);
            if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0) b = PQgetvalue(r, 0, 0);
            PQclear(r);
        }
        pgtest::run(c2.get(), "commit");
        return {a, b};
    }
};

// B and E flip the same unticked day; the expected end state, the day stored once and credited to
// B, means E's call did not undo the tick or add a second one after waiting.
TEST_F(ListSharingRace, TwoRecipientsTickingOneDayAtOnceLeaveItOnce) {
    std::string call = "select public.toggle_shared_task_complete('" + g1 + "', '" + day + "')::text";
    race(open_as(user_b), open_as(editor_id), call, call);
    EXPECT_EQ(sql("select completed_dates::text, completed_by ->> '" + day + "' from tasks where id = '" + g1 + "'"),
              json::parse("[[\"{2026-03-05}\", \"" + user_b + "\"]]"));
}

// The same race with p_done true on a daily task and the server's UTC date, which lies inside the
// accepted range; the day must be stored once, with B as its author.
TEST_F(ListSharingRace, TwoRecipientsAskingTodayDoneAtOnceLeaveItOnce) {
    const std::string daily = "30000000-0000-4000-8000-00000000000c";
    sql("insert into tasks (id, user_id, name, category, frequency, start_date) values ('" + daily + "', '" + user_a +
        "', 'water', 'Grocery', 'Daily', '" + day + "')");
    std::string today = sql("select to_char(now() at time zone 'UTC', 'YYYY-MM-DD')")[0][0];
    std::string call = "select public.toggle_shared_task_complete('" + daily + "', '" + today + "', true)::text";
    race(open_as(user_b), open_as(editor_id), call, call);
    EXPECT_EQ(sql("select completed_dates::text, completed_by ->> '" + today + "' from tasks where id = '" + daily + "'"),
              json::parse("[[\"{" + today + "}\", \"" + user_b + "\"]]"));
}

// One person accepting the same invite on two connections must get the same share id from both,
// and exactly one row.
TEST_F(ListSharingRace, AcceptingOneInviteTwiceAtOnceGivesOneShare) {
    std::string call = "select public.accept_list_share_invite('" + invite_edit + "')::text";
    auto [a, b] = race(open_as(stranger_id), open_as(stranger_id), call, call);
    // The first answer must be an id, so two equal answers cannot both be empty.
    EXPECT_FALSE(a.empty());
    EXPECT_EQ(a, b);
    EXPECT_EQ(sql("select count(*) from list_shares where shared_with_id = '" + stranger_id + "'")[0][0], "1");
}

} // namespace
} // namespace vantry::rest::testing

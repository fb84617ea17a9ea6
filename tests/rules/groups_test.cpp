// Groups on the real database, through the same REST handling the server runs: who may do what with
// each table and procedure, the hand-on of ownership, blocks, notifications, and the members' figures
// computed by the planner's rules (on the front end's own case tables) in the members' time zones.
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "rest_fixture.h"

namespace vantry::rest::testing {
namespace {

using nlohmann::json;

// The ids are fixed so that each case can name rows before they exist, and so that every rebuild
// of scenario() yields the same rows. The comments record the timing each one depends on.
const std::string G = "20000000-0000-4000-8000-000000000001";
const std::string OLD_INVITE = "20000000-0000-4000-8000-0000000000a1"; // by the owner, before the removal
const std::string NEW_INVITE = "20000000-0000-4000-8000-0000000000a2"; // by the member, now
const std::string EVENT = "20000000-0000-4000-8000-0000000000e1";      // the member's
const std::string OLD_EVENT = "20000000-0000-4000-8000-0000000000e2";  // the removed member's, made before the removal

// The cases come from a JSON file under VANTRY_WEB_SRC_DIR, so the database rules are checked
// against the same tables the front end's tests read. A missing or malformed file makes
// json::parse throw and stops the test.
json load_cases(const std::string& name) {
    std::ifstream in(std::string(VANTRY_WEB_SRC_DIR) + "/" + name);
    return json::parse(in);
}

// This fixture runs requests as a given user through PgTest and adds helpers for RPC calls,
// filtered reads and inserts. Its SetUp gives every test an empty groups feature.
class Groups : public PgTest {
public:
    using PgTest::request;
    // These are static inline so the three extra users are created once per test program and kept
    // across tests. The cleanup in SetUp never touches auth.users, so their ids stay valid.
    static inline std::string stranger, removed, blocked;

    void SetUp() override {
        PgTest::SetUp();
        // If the base fixture skipped (for example, no database) or already failed, nothing below
        // may touch the database.
        if (IsSkipped() || HasFatalFailure()) return;
        // An empty stranger id means the users have not been made yet in this process. One insert
        // returns the three ids, which are read in the order of its VALUES rows.
        if (stranger.empty()) {
            auto ids = sql("insert into auth.users (email) values ('s@example.test'), ('r@example.test'), "
                           "('x@example.test') returning id::text");
            stranger = ids[0][0];
            removed = ids[1][0];
            blocked = ids[2][0];
            // The notification texts checked later ("Ada offered you…", "Ben added…") rely on
            // these two profile names.
            sql("update profiles set name = 'Ada' where id = '" + user_a + "'");
            sql("update profiles set name = 'Ben' where id = '" + user_b + "'");
        }
        // Each test starts with no groups, blocks, notifications, tasks or invite mails, so one
        // test's rows cannot change another's results.
        sql("delete from groups; delete from blocked_users; delete from notifications; delete from tasks; "
            "delete from app_private.group_invite_mails");
    }

    // This maps an actor's id to the role names used in Case::allowed. Any id not matched above
    // falls through to "blocked person", so it is only meaningful for the five actors of the
    // permission matrix.
    std::string name_of(const std::string& id) const {
        if (id == user_a) return "owner";
        if (id == user_b) return "member";
        if (id == stranger) return "stranger";
        if (id == removed) return "removed member";
        return "blocked person";
    }

    // The owner (a) made group G with member b; the removed member was taken out half an hour ago,
    // after the owner's invite was made; the owner has blocked the blocked person, who is no member.
    void scenario() {
        // The join times order the members as owner (two days ago), then member (one day ago); the
        // hand-on of ownership depends on that order. The removal, thirty minutes ago, falls
        // between OLD_INVITE (one hour ago) and NEW_INVITE (now). The final delete clears any
        // notifications the setup inserts caused, so a test sees only those its own actions
        // produce.
        sql("insert into groups (id, name, created_by) values ('" + G + "', 'The Household', '" + user_a +
            "');"
            "insert into group_members (group_id, user_id, nickname, joined_at) values "
            "('" +
            G + "', '" + user_a +
            "', '', now() - interval '2 days'),"
            "('" +
            G + "', '" + user_b +
            "', 'Benny', now() - interval '1 day');"
            "insert into group_invites (id, group_id, created_by, created_at) values "
            "('" +
            OLD_INVITE + "', '" + G + "', '" + user_a +
            "', now() - interval '1 hour'),"
            "('" +
            NEW_INVITE + "', '" + G + "', '" + user_b +
            "', now());"
            "insert into app_private.group_member_removals (group_id, user_id, removed_at) values "
            "('" +
            G + "', '" + removed +
            "', now() - interval '30 minutes');"
            "insert into blocked_users (blocker_id, blocked_id) values ('" +
            user_a + "', '" + blocked +
            "');"
            "insert into group_events (id, group_id, created_by, name, date) values "
            "('" +
            EVENT + "', '" + G + "', '" + user_b +
            "', 'Picnic', '2026-05-01'),"
            "('" +
            OLD_EVENT + "', '" + G + "', '" + removed +
            "', 'Old party', '2026-04-01');"
            "delete from notifications;");
    }

    // Everything the groups feature stores, as one text: a refused action must leave it as it was.
    std::string state() {
        // Each table's rows are sorted by key before joining, so equal contents give equal text
        // whatever the scan order. Nicknames are included so a rename shows up. Cheers and
        // notifications are compared only by count.
        return sql("select concat_ws('|',"
                   "(select string_agg(concat_ws(',', id, name, created_by), ';' order by id) from groups),"
                   "(select string_agg(concat_ws(',', group_id, user_id, nickname), ';' order by group_id, user_id) from "
                   "group_members),"
                   "(select string_agg(concat_ws(',', id, group_id, created_by), ';' order by id) from group_invites),"
                   "(select string_agg(concat_ws(',', id, from_user, to_user, status), ';' order by id) from "
                   "group_ownership_transfers),"
                   "(select string_agg(concat_ws(',', id, name, date), ';' order by id) from group_events),"
                   "(select count(*)::text from group_cheers),"
                   "(select count(*)::text from notifications))")[0][0]
            .get<std::string>();
    }

    // The figures of one person on their day at an instant, as group_stats computes them.
    static json figures(const std::string& user, const std::string& zone, const std::string& instant) {
        // The zone's local date at the instant is computed in SQL and passed to member_figures.
        // The first row comes back as an array of five text values in select order, which callers
        // index as 0–4; booleans arrive as "t" or "f".
        return sql("select completions_week, active_today, current_streak, grace_used, total_completed_ever "
                   "from app_private.member_figures('" +
                   user + "', app_private.local_today('" + zone + "', '" + instant + "'))")[0];
    }

    // The arguments are sent as the JSON body of a POST to /rpc/<fn>, made as the given user.
    Reply rpc(const std::string& who, const std::string& fn, const json& args) {
        return request(Principal{who}, {"POST", "/rpc/" + fn, "", args.dump()});
    }
    // The pairs are passed through form() to become the query string of a GET, with no body.
    Reply get(const std::string& who, const std::string& path, const std::vector<std::pair<std::string, std::string>>& q) {
        return request(Principal{who}, {"GET", path, form(q)});
    }
    // The row is posted as JSON to the table's endpoint. Whether it is stored is decided by the
    // database's rules for that user.
    Reply insert(const std::string& who, const std::string& table, const json& row) {
        return request(Principal{who}, {"POST", "/" + table, "", row.dump()});
    }
};

// A read counts as allowed only with status 200 and a non-empty JSON array. An error, an empty
// array or a reply that is not an array all count as refused.
bool non_empty_rows(const Reply& r) { return r.status == 200 && r.json().is_array() && !r.json().empty(); }

// Every case runs for every one of the five actors, each time on a freshly rebuilt scenario. The
// outcome must match the case's allowed set exactly, and any refusal must leave the stored state
// unchanged.
TEST_F(Groups, EachActorMayDoOnlyWhatTheRulesAllow) {
    struct Case {
        const char* action;
        bool write; // a write is allowed when it succeeds and changes the state; a read when it finds rows
        // The action receives the fixture and the acting user's id, and returns the raw reply.
        std::function<Reply(Groups&, const std::string& who)> run;
        std::set<std::string> allowed; // by role name
    };
    // This is the allowed set for actions open to anyone currently in G, whatever their role.
    const std::set<std::string> members{"owner", "member"};
    std::vector<Case> cases = {
        {"read the group", false,
         [](Groups& t, const std::string& w) {
             // A row filter that hides G from a caller gives 200 with an empty array, which counts
             // as refused.
             return t.get(w, "/groups", {{"select", "*"}, {"id", "eq." + G}});
         },
         members},
        {"read the group's memberships", false,
         [](Groups& t, const std::string& w) {
             // The embed asks for the group's name and owner by way of the membership, so the case
             // also covers reaching the group through a join.
             return t.get(w, "/group_members", {{"select", "group_id,groups(name,created_by)"}, {"group_id", "eq." + G}});
         },
         members},
        {"read another member's membership",
         false,
         [](Groups& t, const std::string& w) {
             // Excluding the caller's own row leaves only other people's memberships, and no one,
             // the owner included, may read those directly. Member details come through
             // group_stats, tested at the end.
             return t.get(w, "/group_members", {{"select", "*"}, {"group_id", "eq." + G}, {"user_id", "neq." + w}});
         },
         {}},
        {"read the events", false,
         [](Groups& t, const std::string& w) {
             return t.get(w, "/group_events", {{"select", "*"}, {"group_id", "eq." + G}});
         },
         members},
        {"read the invites", false,
         [](Groups& t, const std::string& w) {
             // There is no group filter here, so the rule alone decides: outsiders must get an
             // empty list even when asking for every invite.
             return t.get(w, "/group_invites", {{"select", "*"}});
         },
         members},
        {"group_stats", false,
         [](Groups& t, const std::string& w) {
             return t.rpc(w, "group_stats", {{"gid", G}});
         },
         members},
        {"get_group_invite of the member's invite",
         false,
         [](Groups& t, const std::string& w) {
             // Anyone signed in may open the member's invite. That includes the removed member,
             // since it was made after the removal, and the blocked person, since its maker has
             // blocked no one.
             return t.rpc(w, "get_group_invite", {{"p_id", NEW_INVITE}});
         },
         {"owner", "member", "stranger", "removed member", "blocked person"}},
        {"get_group_invite of the owner's invite",
         false,
         [](Groups& t, const std::string& w) {
             // The owner's invite is hidden from the person the owner blocked. The removed member
             // can still look it up, although joining by it is refused in the cases below.
             return t.rpc(w, "get_group_invite", {{"p_id", OLD_INVITE}});
         },
         {"owner", "member", "stranger", "removed member"}},
        {"insert a membership directly",
         true,
         [](Groups& t, const std::string& w) {
             // Memberships are never inserted directly, not even for oneself. Joining goes through
             // join_group_by_invite.
             return t.insert(w, "group_members", {{"group_id", G}, {"user_id", w}});
         },
         {}},
        {"join by the owner's older invite",
         true,
         [](Groups& t, const std::string& w) {
             // Only the stranger may join this way. Members are already in, the removed member's
             // removal came after this invite was made, and the blocked person was blocked by the
             // invite's maker.
             return t.rpc(w, "join_group_by_invite", {{"p_invite_id", OLD_INVITE}, {"p_nickname", ""}});
         },
         {"stranger"}},
        {"join by the member's invite",
         true,
         [](Groups& t, const std::string& w) {
             // The removed member may use this invite because it was made after the removal.
             return t.rpc(w, "join_group_by_invite", {{"p_invite_id", NEW_INVITE}, {"p_nickname", ""}});
         },
         {"stranger", "removed member"}},
        {"make an invite", true,
         [](Groups& t, const std::string& w) {
             // The forged group_name is sent to show that the client's value does not stop the
             // insert. Another test shows that the stored name is the group's own.
             return t.insert(w, "group_invites", {{"group_id", G}, {"group_name", "forged"}, {"created_by", w}});
         },
         members},
        {"add an event", true,
         [](Groups& t, const std::string& w) {
             return t.insert(w, "group_events", {{"group_id", G}, {"created_by", w}, {"name", "Dinner"}, {"date", "2026-06-01"}});
         },
         members},
        {"delete the member's event",
         true,
         [](Groups& t, const std::string& w) {
             // Only the event's creator may delete it; the owner may not. A DELETE the rules
             // filter to no rows still answers 2xx, which is why writes are judged by a change in
             // state.
             return t.request(Principal{w}, {"DELETE", "/group_events", form({{"id", "eq." + EVENT}})});
         },
         {"member"}},
        {"delete one's own events, naming no rows",
         true,
         [](Groups& t, const std::string& w) {
             // A DELETE with no filter must still touch only the caller's own events in groups
             // they belong to. Only the member has one (EVENT), so for everyone else it changes
             // nothing.
             return t.request(Principal{w}, {"DELETE", "/group_events", ""});
         },
         {"member"}},
        {"delete the removed member's event",
         true,
         [](Groups& t, const std::string& w) {
             // No one may delete OLD_EVENT. Its maker is no longer in the group, and the others
             // did not make it.
             return t.request(Principal{w}, {"DELETE", "/group_events", form({{"id", "eq." + OLD_EVENT}})});
         },
         {}},
        {"cheer someone else", true,
         [](Groups& t, const std::string& w) {
             // The owner cheers the member, and everyone else cheers the owner, so the target is
             // always a current member other than the caller.
             return t.insert(w, "group_cheers",
                             {{"group_id", G}, {"from_user", w}, {"to_user", w == t.user_a ? t.user_b : t.user_a}});
         },
         members},
        {"cheer oneself",
         true,
         [](Groups& t, const std::string& w) {
             return t.insert(w, "group_cheers", {{"group_id", G}, {"from_user", w}, {"to_user", w}});
         },
         {}},
        {"rename the member",
         true,
         [](Groups& t, const std::string& w) {
             // "Bee" differs from the stored "Benny", so a successful rename always changes the
             // state. Only the member may rename themselves; the owner may not.
             return t.request(Principal{w},
                              {"PATCH", "/group_members", form({{"group_id", "eq." + G}, {"user_id", "eq." + t.user_b}}),
                               R"({"nickname":"Bee"})"});
         },
         {"member"}},
        {"leave (delete one's own membership)", true,
         [](Groups& t, const std::string& w) {
             // Non-members have no row to delete, so their DELETE changes nothing and counts as
             // refused.
             return t.request(Principal{w},
                              {"DELETE", "/group_members", form({{"group_id", "eq." + G}, {"user_id", "eq." + w}})});
         },
         members},
        {"delete the member's membership",
         true,
         [](Groups& t, const std::string& w) {
             // The owner cannot delete the member's row directly; removing someone else goes
             // through remove_group_member.
             return t.request(Principal{w},
                              {"DELETE", "/group_members", form({{"group_id", "eq." + G}, {"user_id", "eq." + t.user_b}})});
         },
         {"member"}},
        {"remove_group_member of the member",
         true,
         [](Groups& t, const std::string& w) {
             return t.rpc(w, "remove_group_member", {{"p_group_id", G}, {"p_target", t.user_b}});
         },
         {"owner"}},
        {"remove_group_member of the owner",
         true,
         [](Groups& t, const std::string& w) {
             // The owner cannot be removed, not even by themselves; leaving is the only way out
             // for the owner.
             return t.rpc(w, "remove_group_member", {{"p_group_id", G}, {"p_target", t.user_a}});
         },
         {}},
        {"offer ownership to the member",
         true,
         [](Groups& t, const std::string& w) {
             return t.rpc(w, "request_group_ownership_transfer", {{"p_group_id", G}, {"p_to_user", t.user_b}});
         },
         {"owner"}},
        {"offer ownership to the owner",
         true,
         [](Groups& t, const std::string& w) {
             // An offer to the current owner is refused for everyone, the owner included.
             return t.rpc(w, "request_group_ownership_transfer", {{"p_group_id", G}, {"p_to_user", t.user_a}});
         },
         {}},
    };
    for (const auto& c : cases) {
        for (const auto& who : {user_a, user_b, stranger, removed, blocked}) {
            // The tables the previous pass filled are cleared so scenario's fixed-id inserts can
            // run again. The removals table is not cleared by SetUp, so it has to be cleared here.
            sql("delete from groups; delete from blocked_users; delete from app_private.group_member_removals");
            scenario();
            auto before = state();
            auto reply = c.run(*this, who);
            auto after = state();
            // A write counts as done only if it returned 2xx and changed the state. For example,
            // the owner deleting EVENT may get 204 and change nothing, so it counts as refused.
            bool did = c.write ? reply.status < 300 && after != before : non_empty_rows(reply);
            bool want = c.allowed.count(name_of(who)) > 0;
            EXPECT_EQ(did, want) << c.action << " by the " << name_of(who) << ": " << reply.status << " " << reply.body;
            if (!want) {
                EXPECT_EQ(after, before) << c.action << " by the " << name_of(who) << " changed something";
                // A refusal must come back as a client error (below 500), not a server failure.
                EXPECT_LT(reply.status, 500) << c.action << " by the " << name_of(who) << ": " << reply.body;
            }
        }
    }
}

TEST_F(Groups, CreateGroupTrimsRefusesBadNamesAndRepeatsSafely) {
    const std::string id = "20000000-0000-4000-8000-0000000000c1";
    // The name has surrounding spaces and the nickname is 80 characters long. The next checks
    // expect the name trimmed and the nickname cut to 60 characters.
    auto made = rpc(user_a, "create_group", {{"p_id", id}, {"p_name", "  Book Club  "}, {"p_nickname", std::string(80, 'n')}});
    ASSERT_EQ(made.status, 200) << made.body;
    EXPECT_EQ(made.json(), id);
    EXPECT_EQ(sql("select name, created_by::text from groups")[0], json({"Book Club", user_a}));
    EXPECT_EQ(sql("select char_length(nickname) from group_members where user_id = '" + user_a + "'")[0][0], "60");
    // A lost answer's repeat gives the same group; another person cannot take the id.
    EXPECT_EQ(rpc(user_a, "create_group", {{"p_id", id}, {"p_name", "Book Club"}, {"p_nickname", ""}}).json(), id);
    // The id is already taken by another person's group, so reusing it fails rather than returning
    // that group.
    EXPECT_GE(rpc(user_b, "create_group", {{"p_id", id}, {"p_name", "Mine"}, {"p_nickname", ""}}).status, 400);
    // Each bad name (blank after trimming, 101 characters, or null) gets 400. The count check
    // below shows none of them created a group under the c2 id.
    for (const json& name : {json("   "), json(std::string(101, 'x')), json(nullptr)}) {
        auto bad =
            rpc(user_a, "create_group", {{"p_id", "20000000-0000-4000-8000-0000000000c2"}, {"p_name", name}, {"p_nickname", ""}});
        EXPECT_EQ(bad.status, 400) << name << " " << bad.body;
    }
    EXPECT_EQ(sql("select count(*) from groups")[0][0], "1");
    // Nobody signed in, and an aal1 token of a user with a verified factor, are refused.
    EXPECT_GE(
        request(Principal{}, {"POST", "/rpc/create_group", "", json({{"p_id", id}, {"p_name", "x"}, {"p_nickname", ""}}).dump()})
            .status,
        401);
    // With a verified factor on record, user_b's default-level token is refused with 403. The same
    // id c3 is then still free for the aal2 call, which succeeds.
    sql("insert into auth.mfa_factors (user_id, status, secret) values ('" + user_b + "', 'verified', 's')");
    EXPECT_EQ(rpc(user_b, "create_group", {{"p_id", "20000000-0000-4000-8000-0000000000c3"}, {"p_name", "x"}, {"p_nickname", ""}})
                  .status,
              403);
    auto aal2 = request(Principal{user_b, "aal2"},
                        {"POST", "/rpc/create_group", "",
                         json({{"p_id", "20000000-0000-4000-8000-0000000000c3"}, {"p_name", "x"}, {"p_nickname", ""}}).dump()});
    EXPECT_EQ(aal2.status, 200) << aal2.body;
    // SetUp does not clear mfa_factors, so leaving the factor would change later tests' results
    // for user_b.
    sql("delete from auth.mfa_factors");
}

TEST_F(Groups, OwnershipPassesToTheEarliestMemberAndTheLastOneOutRemovesTheGroup) {
    scenario();
    // The stranger joins now, last of three: owner two days ago, member one day ago, stranger now.
    // This fixes who inherits next.
    sql("insert into group_members (group_id, user_id, joined_at) values ('" + G + "', '" + stranger + "', now())");
    insert(user_b, "group_cheers", {{"group_id", G}, {"to_user", user_a}});
    // This open offer must vanish once its maker leaves, as checked after the owner's DELETE.
    ASSERT_EQ(rpc(user_a, "request_group_ownership_transfer", {{"p_group_id", G}, {"p_to_user", stranger}}).status, 200);
    // The owner leaves: the member who joined first after them owns it, and the owner's offer is gone.
    auto left =
        request(Principal{user_a}, {"DELETE", "/group_members", form({{"group_id", "eq." + G}, {"user_id", "eq." + user_a}})});
    ASSERT_EQ(left.status, 204) << left.body;
    // Ownership goes to the remaining member with the earliest join, which is the member (one day
    // ago) rather than the stranger (now).
    EXPECT_EQ(sql("select created_by::text from groups")[0][0], user_b);
    EXPECT_EQ(sql("select count(*) from group_ownership_transfers")[0][0], "0");
    request(Principal{user_b}, {"DELETE", "/group_members", form({{"group_id", "eq." + G}, {"user_id", "eq." + user_b}})});
    EXPECT_EQ(sql("select created_by::text from groups")[0][0], stranger);
    // The last member's leaving removes the group. The sum of five counts being "0" shows that its
    // invites, events, cheers and offers went with it.
    request(Principal{stranger}, {"DELETE", "/group_members", form({{"group_id", "eq." + G}, {"user_id", "eq." + stranger}})});
    EXPECT_EQ(
        sql("select (select count(*) from groups) + (select count(*) from group_invites) + (select count(*) from group_events)"
            " + (select count(*) from group_cheers) + (select count(*) from group_ownership_transfers)")[0][0],
        "0");
}

TEST_F(Groups, AnOwnershipOfferIsAnsweredOnlyByItsTargetWhileItStillHolds) {
    scenario();
    // The stranger is added as a third member to be the second target; their offer is refused with
    // 409 while the first is open.
    sql("insert into group_members (group_id, user_id) values ('" + G + "', '" + stranger + "')");
    auto offer = rpc(user_a, "request_group_ownership_transfer", {{"p_group_id", G}, {"p_to_user", user_b}});
    ASSERT_EQ(offer.status, 200) << offer.body;
    std::string id = offer.json();
    // The target is notified with the maker's profile name and the group's name.
    EXPECT_EQ(sql("select kind, title, body from notifications where user_id = '" + user_b + "'"),
              json::parse(R"([["ownership_requested","Ownership offer","Ada offered you ownership of The Household."]])"));
    // One open offer per group.
    EXPECT_EQ(rpc(user_a, "request_group_ownership_transfer", {{"p_group_id", G}, {"p_to_user", stranger}}).status, 409);
    // Both parties see it; nobody else does.
    EXPECT_EQ(
        get(user_b, "/group_ownership_transfers", {{"select", "id,group_id,from_user,groups(name)"}, {"status", "eq.pending"}})
            .json()[0]["groups"]["name"],
        "The Household");
    EXPECT_EQ(get(stranger, "/group_ownership_transfers", {{"select", "id"}}).body, "[]");
    // Neither the maker nor an uninvolved member may accept an offer.
    for (const auto& who : {user_a, stranger}) {
        auto r = rpc(who, "respond_group_ownership_transfer", {{"p_transfer_id", id}, {"p_accept", true}});
        EXPECT_GE(r.status, 400) << r.body;
    }
    // A null answer is rejected with 400 instead of being read as a decline.
    EXPECT_EQ(rpc(user_b, "respond_group_ownership_transfer", {{"p_transfer_id", id}, {"p_accept", nullptr}}).status, 400);
    auto accepted = rpc(user_b, "respond_group_ownership_transfer", {{"p_transfer_id", id}, {"p_accept", true}});
    ASSERT_LT(accepted.status, 300) << accepted.body;
    EXPECT_EQ(sql("select created_by::text from groups")[0][0], user_b);
    EXPECT_EQ(sql("select status from group_ownership_transfers where id = '" + id + "'")[0][0], "accepted");
    // On acceptance, the maker gets the only notification, naming the new owner.
    EXPECT_EQ(sql("select kind, body from notifications where user_id = '" + user_a + "'"),
              json::parse(R"([["ownership_accepted","Ben accepted ownership of The Household."]])"));
    // Answered once only.
    EXPECT_GE(rpc(user_b, "respond_group_ownership_transfer", {{"p_transfer_id", id}, {"p_accept", false}}).status, 400);

    // A declined offer changes nothing; an offer its maker cancels is gone; a stale one cannot be taken.
    auto second =
        rpc(user_b, "request_group_ownership_transfer", {{"p_group_id", G}, {"p_to_user", stranger}}).json().get<std::string>();
    ASSERT_LT(rpc(stranger, "respond_group_ownership_transfer", {{"p_transfer_id", second}, {"p_accept", false}}).status, 300);
    EXPECT_EQ(sql("select created_by::text from groups")[0][0], user_b);
    EXPECT_EQ(sql("select count(*) from notifications where user_id = '" + user_b + "' and kind = 'ownership_declined'")[0][0],
              "1");
    auto third =
        rpc(user_b, "request_group_ownership_transfer", {{"p_group_id", G}, {"p_to_user", stranger}}).json().get<std::string>();
    // The target's DELETE answers 204 but removes nothing, as the next count shows. Only the
    // maker's DELETE cancels the offer.
    EXPECT_EQ(request(Principal{stranger}, {"DELETE", "/group_ownership_transfers", form({{"id", "eq." + third}})}).status, 204);
    EXPECT_EQ(sql("select count(*) from group_ownership_transfers where id = '" + third + "'")[0][0], "1");
    EXPECT_EQ(request(Principal{user_b}, {"DELETE", "/group_ownership_transfers", form({{"id", "eq." + third}})}).status, 204);
    EXPECT_EQ(sql("select count(*) from group_ownership_transfers where id = '" + third + "'")[0][0], "0");
    auto fourth =
        rpc(user_b, "request_group_ownership_transfer", {{"p_group_id", G}, {"p_to_user", stranger}}).json().get<std::string>();
    // Ownership is moved behind the offer's back, so the offer's maker is no longer the owner.
    // Accepting must then fail and leave ownership with user_a.
    sql("update groups set created_by = '" + user_a + "'"); // the maker no longer owns it
    EXPECT_GE(rpc(stranger, "respond_group_ownership_transfer", {{"p_transfer_id", fourth}, {"p_accept", true}}).status, 400);
    EXPECT_EQ(sql("select created_by::text from groups")[0][0], user_a);
}

TEST_F(Groups, ABlockEndsTheSharedGroupsAndTheOffersBetweenThem) {
    scenario();
    // The second group is owned by the member and holds member, owner and stranger. It is used to
    // show the block's effect in a group the blocker does not own.
    const std::string other = "20000000-0000-4000-8000-000000000002";
    sql("insert into groups (id, name, created_by) values ('" + other + "', 'Friends', '" + user_b +
        "');"
        "insert into group_members (group_id, user_id) values ('" +
        other + "', '" + user_b + "'), ('" + other + "', '" + user_a +
        "'),"
        "('" +
        other + "', '" + stranger + "')");
    // This offer between the two parties must be removed by the block.
    ASSERT_EQ(rpc(user_b, "request_group_ownership_transfer", {{"p_group_id", other}, {"p_to_user", user_a}}).status, 200);
    // The owner of G blocks its member: the member leaves G; in the member's own group the blocker leaves.
    auto blocked_reply = rpc(user_a, "block_user", {{"p_target", user_b}});
    ASSERT_LT(blocked_reply.status, 300) << blocked_reply.body;
    // In the blocker's group, the blocked member is taken out and only the blocker remains.
    EXPECT_EQ(sql("select user_id::text from group_members where group_id = '" + G + "'"), json::array({json::array({user_a})}));
    // In the member's group, the blocker leaves instead. Two members stay (member and stranger),
    // and ownership is unchanged.
    EXPECT_EQ(
        sql("select user_id::text from group_members where group_id = '" + other + "' order by joined_at, user_id::text").size(),
        2u);
    EXPECT_EQ(sql("select count(*) from group_members where group_id = '" + other + "' and user_id = '" + user_a + "'")[0][0],
              "0");
    EXPECT_EQ(sql("select created_by::text from groups where id = '" + other + "'")[0][0], user_b);
    EXPECT_EQ(sql("select count(*) from group_ownership_transfers")[0][0], "0");
    // The block leaves no notification for the blocked person.
    EXPECT_EQ(sql("select count(*) from notifications where user_id = '" + user_b + "'")[0][0], "0");
    // Across the block the old invite cannot bring the member back: it is refused as unusable (42501),
    // not as unknown (P0002, what a made-up id gets), though its group stays unnamed.
    auto across = rpc(user_b, "join_group_by_invite", {{"p_invite_id", OLD_INVITE}, {"p_nickname", ""}});
    EXPECT_EQ(across.status, 403) << across.body;
    EXPECT_EQ(across.json()["code"], "42501") << across.body;
    auto unknown =
        rpc(user_b, "join_group_by_invite", {{"p_invite_id", "20000000-0000-4000-8000-0000000000ff"}, {"p_nickname", ""}});
    EXPECT_EQ(unknown.json()["code"], "P0002") << unknown.body;
    // Looking up the invite is refused the same way, and the refusal body must not reveal the
    // group's name.
    auto looked_up = rpc(user_b, "get_group_invite", {{"p_id", OLD_INVITE}});
    EXPECT_EQ(looked_up.json().value("code", ""), "42501") << looked_up.body;
    EXPECT_EQ(looked_up.body.find("The Household"), std::string::npos) << looked_up.body;

    // Unblocking restores nothing: in either group, an invite made before the block lets neither leaver
    // back, as after a removal; one made after the unblock does.
    const std::string their_old_invite = "20000000-0000-4000-8000-0000000000a3";
    // The invite is back-dated one minute so it counts as made before the block that just ran. The
    // stranger is its maker, so it is usable by others.
    sql("insert into group_invites (id, group_id, created_by, created_at) values ('" + their_old_invite + "', '" + other +
        "', '" + stranger + "', now() - interval '1 minute')");
    // Unblocking is done by deleting the row, as the blocker. The following count confirms the row
    // is gone before the rejoin checks.
    auto unblocked = request(Principal{user_a}, {"DELETE", "/blocked_users", form({{"blocked_id", "eq." + user_b}})});
    ASSERT_LT(unblocked.status, 300) << unblocked.body;
    ASSERT_EQ(sql("select count(*) from blocked_users where blocked_id = '" + user_b + "'")[0][0], "0");
    auto old_link = rpc(user_b, "join_group_by_invite", {{"p_invite_id", OLD_INVITE}, {"p_nickname", ""}});
    EXPECT_EQ(old_link.status, 403) << old_link.body;
    old_link = rpc(user_a, "join_group_by_invite", {{"p_invite_id", their_old_invite}, {"p_nickname", ""}});
    EXPECT_EQ(old_link.status, 403) << old_link.body;
    // Neither leaver is back in either group after the refused joins.
    EXPECT_EQ(sql("select count(*) from group_members where (group_id = '" + G + "' and user_id = '" + user_b +
                  "') or (group_id = '" + other + "' and user_id = '" + user_a + "')")[0][0],
              "0");
    // The prefer and accept headers make the insert return the single new row as an object, so its
    // id can be read from fresh.json()["id"].
    auto fresh =
        request(Principal{user_a}, {"POST",
                                    "/group_invites",
                                    "select=id",
                                    json({{"group_id", G}}).dump(),
                                    {{"prefer", "return=representation"}, {"accept", "application/vnd.pgrst.object+json"}}});
    ASSERT_EQ(fresh.status, 201) << fresh.body;
    auto joined = rpc(user_b, "join_group_by_invite", {{"p_invite_id", fresh.json()["id"]}, {"p_nickname", ""}});
    EXPECT_EQ(joined.status, 200) << joined.body;
}

TEST_F(Groups, ANewEventTellsTheOtherMembersUnlessTheyTurnedGroupEventsOff) {
    scenario();
    // The stranger turns off group event notices, so only the owner should hear of the new event.
    sql("insert into group_members (group_id, user_id) values ('" + G + "', '" + stranger +
        "');"
        "update profiles set notification_prefs = '{\"group_events\": false}' where id = '" +
        stranger + "'");
    // created_by is left out and the name is padded with spaces. The stored name is trimmed, and
    // the notice below names Ben, the caller, as the author.
    auto added = insert(user_b, "group_events", {{"group_id", G}, {"name", "  Dinner  "}, {"date", "2026-06-01"}});
    ASSERT_EQ(added.status, 201) << added.body;
    EXPECT_EQ(sql("select name from group_events where date = '2026-06-01'")[0][0], "Dinner");
    // The author is not notified and neither is the stranger, so there is one row, for the owner.
    // The date 2026-06-01 is shown as "Mon, Jun 1".
    EXPECT_EQ(
        sql("select user_id::text, kind, title, body from notifications"),
        json::parse("[[\"" + user_a + R"(","group_event","New event in The Household","Ben added Dinner on Mon, Jun 1."]])"));
    // A blank name, a missing date and a 201-character name are each refused with 400.
    for (const json& row :
         {json{{"group_id", G}, {"name", "   "}, {"date", "2026-06-01"}}, json{{"group_id", G}, {"name", "x"}, {"date", nullptr}},
          json{{"group_id", G}, {"name", std::string(201, 'x')}, {"date", "2026-06-01"}}}) {
        EXPECT_EQ(insert(user_b, "group_events", row).status, 400) << row;
    }
    // The invite's name is the group's, whatever the client sent.
    auto made =
        request(Principal{user_b}, {"POST",
                                    "/group_invites",
                                    "select=*",
                                    json({{"group_id", G}, {"group_name", "<b>x</b>"}}).dump(),
                                    {{"prefer", "return=representation"}, {"accept", "application/vnd.pgrst.object+json"}}});
    ASSERT_EQ(made.status, 201) << made.body;
    // The stored and returned group_name is the group's real name, not the client's markup.
    // created_by is the caller.
    EXPECT_EQ(made.json()["group_name"], "The Household");
    EXPECT_EQ(made.json()["created_by"], user_b);
}

TEST_F(Groups, TheRecurrenceRuleAgreesWithTheFrontEndsCases) {
    // Each case is an array of frequency, start date and day as strings, followed by the expected
    // boolean. The SQL boolean comes back as "t" or "f".
    for (const auto& c : load_cases("store/recurrenceCases.json")["cases"]) {
        auto got = sql("select app_private.is_scheduled_on('" + c[0].get<std::string>() + "', '" + c[1].get<std::string>() +
                       "', '" + c[2].get<std::string>() + "')")[0][0];
        EXPECT_EQ(got, c[3].get<bool>() ? "t" : "f") << c.dump();
    }
    // With no start date, even a daily task is scheduled on no day.
    EXPECT_EQ(sql("select app_private.is_scheduled_on('Daily', null, '2026-03-07')")[0][0], "f");
    // A whole year of the front end's longer cases.
    EXPECT_EQ(
        sql("select string_agg(to_char(d, 'MM'), ',') from generate_series(date '2026-01-01', date '2026-12-31', '1 day') d "
            "where app_private.is_scheduled_on('Monthly', '2026-01-31', d::date)")[0][0],
        "01,03,05,07,08,10,12");
    // The series covers 400 days from 1 January. Days before the start on 31 January (offset 30)
    // never count; of the 370 days from offset 30 to 399, half (185) lie an even distance from the
    // start.
    EXPECT_EQ(sql("select count(*) from generate_series(date '2026-01-01', date '2026-01-01' + 399, '1 day') d "
                  "where app_private.is_scheduled_on('Every Other Day', '2026-01-31', d::date)")[0][0],
              "185");
}

TEST_F(Groups, StreaksAndWeeksFollowThePlannersCasesInEachMembersTimeZone) {
    auto cases = load_cases("planner/streakCases.json");
    // At this instant it is the afternoon of 10 March in New York and the morning of 11 March in Auckland.
    const std::string instant = "2026-03-10T20:00:00Z";
    struct Zone {
        const char* name;
        const char* today;
    } zones[] = {{"America/New_York", "2026-03-10"}, {"Pacific/Auckland", "2026-03-11"}};
    for (const auto& zone : zones) {
        EXPECT_EQ(sql(std::string("select app_private.local_today('") + zone.name + "', '" + instant + "')::text")[0][0],
                  zone.today);
        // Dates are built relative to each zone's own today, so every case should give the same
        // figures in both zones.
        for (const auto& c : cases["cases"]) {
            sql("delete from tasks");
            int n = 0;
            for (const auto& t : c["tasks"]) {
                std::string done = "array[]::text[]";
                std::string list;
                // Each doneBack value is a number of days before today, stored as text. For
                // example, 1 in New York gives '2026-03-09'.
                for (const auto& back : t["doneBack"])
                    list += (list.empty() ? "" : ",") + std::string("to_char(date '") + zone.today + "' - " +
                            std::to_string(back.get<int>()) + ", 'YYYY-MM-DD')";
                if (!list.empty()) done = "array[" + list + "]";
                // A null startBack stores a null start date.
                std::string start = t["startBack"].is_null()
                                        ? "null"
                                        : std::string("date '") + zone.today + "' - " + std::to_string(t["startBack"].get<int>());
                sql("insert into tasks (id, user_id, name, frequency, start_date, completed_dates) values (gen_random_uuid(), '" +
                    user_a + "', 't" + std::to_string(++n) + "', '" + t["frequency"].get<std::string>() + "', " + start + ", " +
                    done + ")");
            }
            // Columns 0, 2, 3 and 4 are checked against the case. Column 1 (active_today) is
            // checked only in the two-zone example below.
            auto f = figures(user_a, zone.name, instant);
            std::string what = std::string(zone.name) + ": " + c["name"].get<std::string>();
            EXPECT_EQ(f[0], std::to_string(c["week"].get<int>())) << what;
            EXPECT_EQ(f[2], std::to_string(c["count"].get<int>())) << what;
            EXPECT_EQ(f[3], c["graceUsed"].get<bool>() ? "t" : "f") << what;
            EXPECT_EQ(f[4], std::to_string(c["total"].get<int>())) << what;
        }
    }
    // The same tasks read on one instant from two zones: done "today" in New York is yesterday in Auckland.
    sql("delete from tasks; insert into tasks (id, user_id, name, frequency, start_date, completed_dates) values "
        "(gen_random_uuid(), '" +
        user_a + "', 'walk', 'Daily', '2026-03-08', array['2026-03-08','2026-03-09','2026-03-10'])");
    EXPECT_EQ(figures(user_a, "America/New_York", instant), json({"3", "t", "3", "f", "3"}));
    EXPECT_EQ(figures(user_a, "Pacific/Auckland", instant), json({"3", "f", "3", "f", "3"}));
    // An unknown or missing zone counts in UTC.
    EXPECT_EQ(sql("select app_private.local_today('Nowhere/Special', '" + instant +
                  "')::text, app_private.local_today(null, '2026-03-10T23:30:00-05:00')::text")[0],
              json({"2026-03-10", "2026-03-11"}));
}

TEST_F(Groups, GroupStatsShowsEachMemberByNicknameWithFiguresNeverNull) {
    scenario();
    // The member gets an invalid zone and private profile fields. Their one completion, 30 days
    // ago, is before the task's start three days ago, yet total_completed_ever counts it as 1.
    sql("update profiles set avatar_url = null, badges_visible = false, join_date = '2026-01-05', timezone = 'Not/AZone', "
        "age = '40', pronouns = '{she}', tagline = 'secret' where id = '" +
        user_b +
        "';"
        "insert into tasks (id, user_id, name, frequency, start_date, completed_dates) values "
        "(gen_random_uuid(), '" +
        user_b + "', 'walk', 'Daily', current_date - 3, array[to_char(current_date - 30, 'YYYY-MM-DD')])");
    auto stats = rpc(user_a, "group_stats", {{"gid", G}});
    ASSERT_EQ(stats.status, 200) << stats.body;
    auto rows = stats.json();
    // Only the owner and the member are listed; the removed member is not.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]["user_id"], user_a);
    // The owner's empty nickname falls back to the profile name. The member is shown by their
    // nickname, and raw_nickname keeps the stored value.
    EXPECT_EQ(rows[0]["name"], "Ada");
    EXPECT_EQ(rows[0]["raw_nickname"], "");
    EXPECT_EQ(rows[1]["name"], "Benny");
    EXPECT_EQ(rows[1]["raw_nickname"], "Benny");
    EXPECT_EQ(rows[1]["badges_visible"], false);
    EXPECT_EQ(rows[1]["join_date"], "2026-01-05");
    EXPECT_EQ(rows[1]["total_completed_ever"], 1);
    // Even with an invalid zone, every figure is a number or boolean rather than null. The private
    // fields age, pronouns, gender_identity and tagline are never returned.
    for (const auto& row : rows) {
        for (const char* k : {"completions_week", "current_streak", "total_completed_ever"}) EXPECT_TRUE(row[k].is_number()) << k;
        EXPECT_TRUE(row["active_today"].is_boolean());
        for (const char* k : {"age", "pronouns", "gender_identity", "tagline"}) EXPECT_FALSE(row.contains(k)) << k;
    }
}

} // namespace
} // namespace vantry::rest::testing

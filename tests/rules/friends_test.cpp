// Friends on the real database, through the REST layer as the client calls it: who may read and write
// the two tables, what each procedure answers to each kind of caller, which profile fields a viewer
// gets under each public flag, the user-name search, and how a block keeps a pair apart in silence.
#include <algorithm>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "rest_fixture.h"

namespace vantry::rest::testing {
namespace {

using nlohmann::json;

// Every test starts with the friend, invite, block, notification and second-factor tables empty.
// Every profile is also made undiscoverable and loses its user name, so accounts from earlier
// tests never appear in searches or visibility checks.
class FriendsTest : public PgTest {
protected:
    void SetUp() override {
        PgTest::SetUp();
        // When the base setup skipped the test or failed fatally there is no usable database, so
        // the cleanup below is not attempted.
        if (IsSkipped() || HasFatalFailure()) return;
        // The reset of discoverable and username has no where clause, so it covers profiles from
        // other tests too; only accounts made by the current test can then be found by name.
        sql("delete from app_private.friend_requests; delete from friendships; delete from friend_invites; "
            "delete from blocked_users; delete from notifications; delete from auth.mfa_factors; "
            "update profiles set discoverable = false, username = null");
    }

    // A new account with a profile; the name is also the user name's stem.
    static std::string person(const std::string& name, bool discoverable = true, bool with_username = true) {
        static int counter = 0;
        std::string email = name + std::to_string(++counter) + "@friends.test";
        // Only an update follows, so a profiles row for the new id must already exist once the
        // user is inserted. The name is spliced into SQL between quotes, so it must not contain a
        // single quote.
        std::string id = sql("insert into auth.users (email) values ('" + email + "') returning id::text")[0][0];
        sql("update profiles set name = '" + name + "', discoverable = " + (discoverable ? "true" : "false") + ", username = " +
            (with_username ? "'" + name + "_" + std::to_string(counter) + "'" : "null") + " where id = '" + id + "'");
        return id;
    }

    // Every procedure is POSTed to /rpc/<name> with its arguments as the JSON body. An empty who
    // makes the call anonymous, which the 401 checks rely on; aal2 is passed only where a
    // second-factor token is being shown.
    Reply rpc(const std::string& who, const std::string& name, const json& args = json::object(),
              const std::string& aal = "aal1") {
        return request(Principal{who, aal}, Call{"POST", "/rpc/" + name, "", args.dump()});
    }
    // The rows of a set-returning procedure, failing the test on an error.
    json rows(const std::string& who, const std::string& name, const json& args = json::object()) {
        // EXPECT rather than ASSERT, so a failed call is reported but the test goes on, comparing
        // an empty array against what it expected.
        auto r = rpc(who, name, args);
        EXPECT_EQ(r.status, 200) << name << ": " << r.body;
        return r.status == 200 ? r.json() : json::array();
    }
    // send_friend_request answers 200 with the new or existing request id as a JSON string, or
    // with JSON null when it makes no request. An error status also yields null, so a caller
    // checking is_string fails either way.
    json request_id(const std::string& who, const std::string& target) {
        auto r = rpc(who, "send_friend_request", {{"p_target", target}});
        EXPECT_EQ(r.status, 200) << r.body;
        return r.status == 200 ? r.json() : json();
    }
    // a sends and b accepts with 204. The ASSERTs here return only from this helper, so the
    // calling test keeps running after a failure.
    void befriend(const std::string& a, const std::string& b) {
        auto id = request_id(a, b);
        ASSERT_TRUE(id.is_string());
        ASSERT_EQ(rpc(b, "respond_friend_request", {{"p_request_id", id}, {"p_accept", true}}).status, 204);
    }
    // The fixture's sql returns cells as strings, so count(*) is parsed from text; the query must
    // return at least one row.
    static int count(const std::string& query) { return std::stoi(sql(query)[0][0].get<std::string>()); }
    static std::string q(const std::string& id) { return "'" + id + "'"; }
};

// Collects one column into a set, so tests that use it ignore row order and duplicates.
std::set<std::string> names_of(const json& result, const char* key = "name") {
    std::set<std::string> out;
    for (const auto& row : result) out.insert(row[key].get<std::string>());
    return out;
}

// Each case turns on at most one public flag and checks that exactly the fields under that flag
// come back non-null, while the always-shown fields stay filled.
TEST_F(FriendsTest, PublicProfileFillsEachFieldOnlyUnderItsFlag) {
    std::string owner = person("Ada"), viewer = person("Viewer");
    // Every private field gets a value once here; only the flags change between cases, so a null
    // can come only from the flag check.
    sql("update profiles set age = '36', pronouns = '{she,they}', gender_identity = 'Woman', tagline = 'Hi there', "
        "avatar_url = 'https://x.test/storage/v1/object/public/avatars/" +
        owner +
        "/a.png', avatar_choice = 'leopard', "
        "join_date = '2026-03-05', profile_background_preset = 'oxblood', "
        "profile_background_url = 'https://x.test/storage/v1/object/public/avatars/" +
        owner +
        "/b.png' "
        "where id = " +
        q(owner));
    // Fields public_profile fills whatever the flags say.
    const std::vector<std::string> always = {"name", "username", "avatar_url", "avatar_choice", "join_date"};
    struct Case {
        const char* flag;
        std::vector<std::string> shown;
    } cases[] = {
        {nullptr, {}},
        {"public_tagline", {"tagline"}},
        {"public_age", {"age"}},
        {"public_pronouns", {"pronouns"}},
        {"public_gender_identity", {"gender_identity"}},
        {"public_background", {"profile_background_preset", "profile_background_url"}},
    };
    // Every flag-controlled field; each case's shown list is checked against all of them, so a
    // field leaking under the wrong flag fails too.
    const std::vector<std::string> flagged = {
        "tagline", "age", "pronouns", "gender_identity", "profile_background_preset", "profile_background_url"};
    for (const auto& c : cases) {
        // All flags are cleared first so a flag set in an earlier case cannot carry into the next
        // one.
        sql("update profiles set public_tagline = false, public_age = false, public_pronouns = false, "
            "public_gender_identity = false, public_background = false where id = " +
            q(owner));
        // The nullptr case sets no flag, so all six flagged fields must be null.
        if (c.flag) sql(std::string("update profiles set ") + c.flag + " = true where id = " + q(owner));
        auto got = rows(viewer, "public_profile", {{"p_user_id", owner}});
        ASSERT_EQ(got.size(), 1u) << (c.flag ? c.flag : "no flag");
        auto row = got[0];
        EXPECT_EQ(row["name"], "Ada");
        EXPECT_EQ(row["join_date"], "2026-03-05");
        EXPECT_EQ(row["avatar_choice"], "leopard");
        for (const auto& key : always) EXPECT_FALSE(row[key].is_null()) << key;
        for (const auto& key : flagged) {
            bool shown = std::find(c.shown.begin(), c.shown.end(), key) != c.shown.end();
            // The message names both the flag and the field, e.g. "public_age -> tagline" when
            // age's flag also exposed the tagline.
            EXPECT_EQ(!row[key].is_null(), shown) << (c.flag ? c.flag : "no flag") << " -> " << key;
        }
        // The pronouns column was written as the array literal '{she,they}' and comes back as a
        // JSON array.
        if (c.flag && std::string(c.flag) == "public_pronouns") { EXPECT_EQ(row["pronouns"], json::array({"she", "they"})); }
        // A friend's own card always has the banner, whatever the flag says; nothing else private.
        if (!c.flag) {
            // The pair befriends only in the first case, since a second request between friends
            // would return null and fail inside befriend. The friendship then lasts for the later
            // cases, which shows that being friends changes nothing in public_profile.
            befriend(viewer, owner);
            auto card = rows(viewer, "friend_profile", {{"p_friend_id", owner}});
            ASSERT_EQ(card.size(), 1u);
            EXPECT_EQ(card[0]["profile_background_preset"], "oxblood");
            EXPECT_FALSE(card[0]["profile_background_url"].is_null());
            EXPECT_EQ(card[0]["name"], "Ada");
            // These keys must be absent from the friend card, not merely null.
            for (const char* secret : {"age", "pronouns", "gender_identity", "tagline", "username"})
                EXPECT_FALSE(card[0].contains(secret)) << secret;
            // friendship changes nothing about the public card
            EXPECT_TRUE(rows(viewer, "public_profile", {{"p_user_id", owner}})[0]["age"].is_null());
        }
    }
}

// One viewer looks at each kind of account. Only a discoverable account with a user name, or the
// viewer itself, yields a profile row, and public_list_names follows the same rule.
TEST_F(FriendsTest, WhoGetsAPublicProfileAndItsLists) {
    std::string viewer = person("Viewer"), shown = person("Shown"), hidden = person("Hidden", false),
                nameless = person("Nameless", true, false), blocker = person("Blocker"), blocked = person("Blocked");
    // Besides two good categories, the JSON holds a shared list, a repeated category, an empty key
    // and a bare string. Only Workout then Food is expected back, in first-seen order.
    const char* lists = R"([{"type":"category","key":"Workout"},{"type":"shared","key":"abc"},
        {"type":"category","key":"Food"},{"type":"category","key":"Workout"},{"type":"category","key":""},"junk"])";
    // There is no where clause, so every account, hidden or blocked ones included, has the same
    // lists; an empty answer below therefore comes from the visibility rules.
    sql(std::string("update profiles set public_lists = '") + lists + "'");
    // Blocks in both directions: blocker has blocked the viewer, and the viewer has blocked
    // blocked. Either one must hide the profile.
    sql("insert into blocked_users (blocker_id, blocked_id) values (" + q(blocker) + ", " + q(viewer) + "), (" + q(viewer) +
        ", " + q(blocked) + ")");
    struct Case {
        std::string who;
        const char* label;
        bool visible;
    } cases[] = {
        {shown, "discoverable with a user name", true},
        {viewer, "oneself", true},
        {hidden, "not discoverable", false},
        {nameless, "no user name", false},
        {blocker, "has blocked the viewer", false},
        {blocked, "blocked by the viewer", false},
        {"00000000-0000-4000-8000-00000000dead", "unknown", false},
    };
    for (const auto& c : cases) {
        // Both procedures return an empty set rather than an error for a hidden or unknown
        // account, so rows also confirms a 200 here.
        auto profile = rows(viewer, "public_profile", {{"p_user_id", c.who}});
        EXPECT_EQ(profile.size(), c.visible ? 1u : 0u) << c.label;
        auto names = rows(viewer, "public_list_names", {{"p_owner", c.who}});
        if (c.visible) {
            // categories only, each once, in the order they were made public
            EXPECT_EQ(names, json::parse(R"([{"list_type":"category","list_key":"Workout","list_name":"Workout"},
                                             {"list_type":"category","list_key":"Food","list_name":"Food"}])"))
                << c.label;
        } else {
            EXPECT_EQ(names, json::array()) << c.label;
        }
    }
    // A profile whose public lists are not a list at all gives none.
    sql("update profiles set public_lists = '{\"type\":\"category\"}' where id = " + q(shown));
    // The single object is not an array, so no list names come out even though its type is
    // category.
    EXPECT_EQ(rows(viewer, "public_list_names", {{"p_owner", shown}}), json::array());
}

// Each case's results are compared in order. The fixture covers wildcard characters, escapes,
// short and blank queries, case, and the callers that must never be returned.
TEST_F(FriendsTest, SearchMatchesPartOfAUserNameLiterallyAndHidesWhoItMust) {
    std::string me = person("Me");
    // Each account is named "P" and then given the exact user name wanted, replacing the generated
    // one.
    auto named = [&](const std::string& username, bool discoverable = true) {
        std::string id = person("P", discoverable);
        sql("update profiles set username = '" + username + "' where id = " + q(id));
        return id;
    };
    named("ada_b");
    named("adaxb");
    named("Ada.Lovelace");
    named("xxada");
    // Matches "ada" but is not discoverable, so it appears in no result.
    named("ada_hidden", false);
    // This account blocks the caller, so it is hidden although it matches.
    std::string blocker = named("ada_blocker");
    sql("insert into blocked_users (blocker_id, blocked_id) values (" + q(blocker) + ", " + q(me) + ")");
    // The caller's own user name contains "ada" yet appears in no expected list, so a search
    // leaves out the one searching.
    sql("update profiles set username = 'ada_me' where id = " + q(me));

    struct Case {
        std::string query;
        std::vector<std::string> found; // in order
    } cases[] = {
        {"ada", {"Ada.Lovelace", "ada_b", "adaxb", "xxada"}}, // prefix matches first, case ignored
        {"  AdA ", {"Ada.Lovelace", "ada_b", "adaxb", "xxada"}},
        {"a_b", {"ada_b"}}, // _ is not "any character"
        {"%", {}},
        {"a%b", {}},
        {"ada\\", {}}, // a backslash is a character, not an escape
        {"\\_", {}},
        {"a", {}}, // under two characters nothing matches
        {" a ", {}},
        {"", {}},
        {"a.l", {"Ada.Lovelace"}},
        {"nobody_at_all", {}},
        {std::string(21, 'a'), {}},
    };
    for (const auto& c : cases) {
        // Every query goes through rows, so even the refused-looking ones must answer 200 with an
        // array.
        auto got = rows(me, "search_users_by_username", {{"p_query", c.query}});
        std::vector<std::string> usernames;
        for (const auto& row : got) usernames.push_back(row["username"]);
        // The query is printed between brackets so surrounding spaces are visible in a failure.
        EXPECT_EQ(usernames, c.found) << "query [" << c.query << "]";
        for (const auto& row : got) {
            // Every match was made by named, so its name is "P", and an account with no avatar
            // gives an empty string rather than null.
            EXPECT_EQ(row["name"], "P");
            EXPECT_TRUE(row["id"].is_string());
            EXPECT_EQ(row["avatar_url"], "");
        }
    }
    // A null query is compared on the raw body, which must be exactly an empty JSON array.
    EXPECT_EQ(rpc(me, "search_users_by_username", {{"p_query", nullptr}}).body, "[]");

    // Twenty-five more names all containing "many", e.g. many100 to many124; the search returns
    // only 20 of them.
    for (int i = 0; i < 25; ++i) named("many" + std::to_string(100 + i));
    EXPECT_EQ(rows(me, "search_users_by_username", {{"p_query", "many"}}).size(), 20u);
}

// The requests test covers bad targets, anonymous callers, duplicate and reverse requests, who may
// answer, the notifications sent, and declining.
TEST_F(FriendsTest, RequestsFromEachKindOfCaller) {
    std::string sender = person("Sam"), target = person("Tia"), stranger = person("Stan"), quiet = person("Quiet", false);
    // refusals with an error
    for (const json& bad : {json(nullptr), json(sender), json("00000000-0000-4000-8000-00000000dead"), json("nope")}) {
        auto r = rpc(sender, "send_friend_request", {{"p_target", bad}});
        EXPECT_EQ(r.status, 400) << bad << " " << r.body;
    }
    EXPECT_EQ(rpc("", "send_friend_request", {{"p_target", target}}).status, 401);

    // A request to someone who is not discoverable is still a request (groups and links reach them).
    EXPECT_TRUE(request_id(sender, quiet).is_string());
    auto id = request_id(sender, target);
    ASSERT_TRUE(id.is_string());
    // Asking again while the first request is pending returns the same id and adds no row.
    EXPECT_EQ(request_id(sender, target), id) << "the same pending request";
    // The reverse direction gives null because the other side's request is already pending.
    EXPECT_TRUE(request_id(target, sender).is_null()) << "the other side has asked already";
    // Only the requests to Quiet and Tia are pending; the repeat and the reverse call above added
    // none.
    EXPECT_EQ(count("select count(*) from app_private.friend_requests where status = 'pending'"), 2);

    // An incoming row carries just the request id, the sender's name and avatar_url, which is
    // empty when no avatar is set.
    EXPECT_EQ(rows(target, "incoming_friend_requests"), json::array({{{"id", id}, {"name", "Sam"}, {"avatar_url", ""}}}));
    EXPECT_EQ(names_of(rows(sender, "outgoing_friend_requests")), (std::set<std::string>{"Quiet", "Tia"}));
    EXPECT_EQ(rows(sender, "incoming_friend_requests"), json::array());
    EXPECT_EQ(rows(stranger, "incoming_friend_requests"), json::array());
    EXPECT_EQ(rows(target, "outgoing_friend_requests"), json::array());

    // Only the target answers, once.
    for (const auto& who : {sender, stranger}) {
        // Neither the sender nor a third party may answer the request.
        auto r = rpc(who, "respond_friend_request", {{"p_request_id", id}, {"p_accept", true}});
        EXPECT_EQ(r.status, 400) << r.body;
    }
    // A null answer is refused, and the count below shows it created no friendship.
    EXPECT_EQ(rpc(target, "respond_friend_request", {{"p_request_id", id}, {"p_accept", nullptr}}).status, 400);
    EXPECT_EQ(count("select count(*) from friendships"), 0);
    ASSERT_EQ(rpc(target, "respond_friend_request", {{"p_request_id", id}, {"p_accept", true}}).status, 204);
    // Once answered, the request cannot be answered again.
    EXPECT_EQ(rpc(target, "respond_friend_request", {{"p_request_id", id}, {"p_accept", false}}).status, 400);
    // An accepted request makes two rows, one in each direction.
    EXPECT_EQ(count("select count(*) from friendships where (user_id = " + q(sender) + " and friend_id = " + q(target) +
                    ") or (user_id = " + q(target) + " and friend_id = " + q(sender) + ")"),
              2);
    EXPECT_EQ(rows(target, "incoming_friend_requests"), json::array());
    EXPECT_EQ(names_of(rows(sender, "outgoing_friend_requests")), (std::set<std::string>{"Quiet"}));
    EXPECT_TRUE(request_id(sender, target).is_null()) << "already friends";
    EXPECT_TRUE(request_id(target, sender).is_null()) << "already friends";

    // Notifications: one for the request, one for the acceptance, named from the database.
    auto notes = sql("select user_id::text, kind, title, body from notifications order by created_at, kind");
    EXPECT_EQ(notes, json::parse("[[\"" + quiet +
                                 "\",\"friend_request\",\"New friend request\",\"Sam wants to be friends.\"],"
                                 "[\"" +
                                 target +
                                 "\",\"friend_request\",\"New friend request\",\"Sam wants to be friends.\"],"
                                 "[\"" +
                                 sender +
                                 "\",\"friend_accepted\",\"Friend request accepted\","
                                 "\"Tia accepted your friend request.\"]]"))
        << notes.dump();

    // A decline makes nothing and tells nobody; a new request may follow it.
    auto second = request_id(stranger, target);
    // Tia declines Stan's request with 204; the two checks below show it made no friendship and
    // sent Stan no notification.
    ASSERT_EQ(rpc(target, "respond_friend_request", {{"p_request_id", second}, {"p_accept", false}}).status, 204);
    EXPECT_EQ(count("select count(*) from friendships where user_id = " + q(stranger)), 0);
    EXPECT_EQ(count("select count(*) from notifications where user_id = " + q(stranger)), 0);
    auto third = request_id(stranger, target);
    EXPECT_TRUE(third.is_string());
    // The new request gets a new id, so a declined request does not block asking again.
    EXPECT_NE(third, second);
}

// The friend list, its nicknames and the friendships table are read and written through the REST
// layer, and friends are then removed.
TEST_F(FriendsTest, FriendListNicknamesAndRemoval) {
    std::string me = person("Mia"), zed = person("zed"), amy = person("Amy"), stranger = person("Stan");
    // A name of only spaces counts as blank, so list_friends shows the user name instead.
    sql("update profiles set name = '  ', username = 'blank_name' where id = " + q(amy));
    befriend(me, zed);
    // Amy asks and Mia accepts, so the list holds friends whichever side sent the request.
    befriend(amy, me);
    auto list = rows(me, "list_friends");
    // With no nicknames, rows are ordered by the name shown: "blank_name" before "zed".
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]["name"], "blank_name") << "a blank name falls back to the user name";
    EXPECT_EQ(list[1]["name"], "zed");
    EXPECT_EQ(list[1]["nickname"], "");
    EXPECT_EQ(list[1]["friend_id"], zed);
    EXPECT_EQ(rows(stranger, "list_friends"), json::array());

    // The nickname: only in one's own row, only that column, at most 60 characters.
    auto patch = [&](const std::string& who, const std::string& user, const std::string& friend_id, const json& body) {
        // PATCH filtered on both key columns with return=representation, so the body shows the
        // rows actually changed. A row the caller may not see gives [] rather than an error.
        return request(Principal{who}, Call{"PATCH",
                                            "/friendships",
                                            form({{"user_id", "eq." + user}, {"friend_id", "eq." + friend_id}, {"select", "*"}}),
                                            body.dump(),
                                            {{"prefer", "return=representation"}}});
    };
    auto own = patch(me, me, zed, {{"nickname", "Bestie"}});
    ASSERT_EQ(own.status, 200) << own.body;
    EXPECT_EQ(own.json().size(), 1u);
    EXPECT_EQ(patch(zed, me, zed, {{"nickname", "hijack"}}).body, "[]") << "another's row matches nothing";
    EXPECT_EQ(patch(stranger, me, zed, {{"nickname", "hijack"}}).body, "[]");
    // Changing friend_id is refused outright with 403, so only the nickname column is writable.
    EXPECT_EQ(patch(me, me, zed, {{"friend_id", stranger}}).status, 403);
    // 61 characters is refused with 400 and exactly 60 is accepted: the limit includes 60.
    EXPECT_EQ(patch(me, me, zed, {{"nickname", std::string(61, 'n')}}).status, 400);
    EXPECT_EQ(patch(me, me, zed, {{"nickname", std::string(60, 'n')}}).status, 200);
    ASSERT_EQ(patch(me, me, zed, {{"nickname", "Aardvark"}}).status, 200);
    list = rows(me, "list_friends");
    // Zed's nickname "Aardvark" now sorts that row before "blank_name", so the order follows the
    // nickname once one is set.
    EXPECT_EQ(list[0]["nickname"], "Aardvark") << "ordered by what the caller sees";
    EXPECT_EQ(rows(zed, "list_friends")[0]["nickname"], "") << "a nickname is private to its owner";

    // Reading the table: own rows only; no client inserts or deletes.
    auto read = [&](const std::string& who) {
        return request(Principal{who}, Call{"GET", "/friendships", form({{"select", "*"}})}).json();
    };
    // Mia sees her two rows (zed and Amy), zed sees only his one, and a stranger sees none.
    EXPECT_EQ(read(me).size(), 2u);
    EXPECT_EQ(read(zed).size(), 1u);
    EXPECT_EQ(read(stranger), json::array());
    auto insert =
        request(Principal{stranger}, Call{"POST", "/friendships", "", json({{"user_id", stranger}, {"friend_id", me}}).dump()});
    EXPECT_EQ(insert.status, 403) << insert.body;
    // The status of the DELETE is not checked; the count after it shows Mia's two rows are still
    // there.
    request(Principal{me}, Call{"DELETE", "/friendships", form({{"user_id", "eq." + me}})});
    EXPECT_EQ(count("select count(*) from friendships where user_id = " + q(me)), 2);

    // The friend card answers only friends.
    EXPECT_EQ(rows(me, "friend_profile", {{"p_friend_id", zed}}).size(), 1u);
    EXPECT_EQ(rows(stranger, "friend_profile", {{"p_friend_id", zed}}), json::array());

    // Removal ends both rows and the pending requests between them; a second removal is an error.
    EXPECT_EQ(rpc(stranger, "remove_friend", {{"p_friend_id", zed}}).status, 400);
    // Zed removes Mia, so either side of a friendship may end it.
    ASSERT_EQ(rpc(zed, "remove_friend", {{"p_friend_id", me}}).status, 204);
    EXPECT_EQ(count("select count(*) from friendships where user_id in (" + q(me) + "," + q(zed) + ") and friend_id in (" +
                    q(me) + "," + q(zed) + ")"),
              0);
    EXPECT_EQ(rpc(me, "remove_friend", {{"p_friend_id", zed}}).status, 400);
    EXPECT_EQ(names_of(rows(me, "list_friends")), (std::set<std::string>{"blank_name"}));
    EXPECT_EQ(rows(me, "friend_profile", {{"p_friend_id", zed}}), json::array());
    // After removal a fresh request between them is made again.
    EXPECT_TRUE(request_id(me, zed).is_string()) << "they may become friends again";
}

// The invite test covers making links over REST, which fields the backend sets, who may read the
// table, lookups through the procedure, and redeeming.
TEST_F(FriendsTest, InviteLinksAreReadAndRedeemedOnlyThroughProcedures) {
    std::string owner = person("Olive"), nameless = person("x"), friend_to_be = person("Finn"), blocked = person("Blocked");
    sql("update profiles set name = null where id = " + q(nameless));
    auto make = [&](const std::string& who, const json& body) {
        return request(
            Principal{who},
            Call{"POST", "/friend_invites", form({{"select", "*"}}), body.dump(), {{"prefer", "return=representation"}}});
    };
    // The owner_name sent by the client is replaced by the profile's name, as the next check
    // shows.
    auto made = make(owner, {{"owner_id", owner}, {"owner_name", "Somebody Else"}});
    ASSERT_EQ(made.status, 201) << made.body;
    auto invite = made.json()[0];
    EXPECT_EQ(invite["owner_name"], "Olive") << "the name comes from the profile";
    // With a null profile name the stored owner_name becomes "Someone".
    EXPECT_EQ(make(nameless, {{"owner_id", nameless}, {"owner_name", ""}}).json()[0]["owner_name"], "Someone");
    // Making an invite for another account is refused with 403.
    EXPECT_EQ(make(owner, {{"owner_id", friend_to_be}, {"owner_name", "x"}}).status, 403) << "only as oneself";
    // Supplying an id is also refused with 403.
    EXPECT_EQ(make(owner, {{"id", "00000000-0000-4000-8000-000000000abc"}, {"owner_id", owner}}).status, 403)
        << "the backend makes the id";

    // The table: nobody but the owner lists it; no updates or deletes.
    auto table = [&](const std::string& who) {
        return request(Principal{who},
                       Call{"GET", "/friend_invites", form({{"select", "*"}, {"id", "eq." + invite["id"].get<std::string>()}})});
    };
    EXPECT_EQ(table(owner).json().size(), 1u);
    // Another account filtering on the same id gets an empty array, not an error.
    EXPECT_EQ(table(friend_to_be).body, "[]");
    EXPECT_EQ(request(Principal{owner}, Call{"PATCH", "/friend_invites", form({{"id", "eq." + invite["id"].get<std::string>()}}),
                                             R"({"owner_name":"x"})"})
                  .status,
              403);

    // The owner blocks an account after the invite exists; the lookup and redeem below show how
    // the block affects that account.
    sql("insert into blocked_users (blocker_id, blocked_id) values (" + q(owner) + ", " + q(blocked) + ")");
    auto lookup = [&](const std::string& who) { return rows(who, "get_friend_invite", {{"p_id", invite["id"]}}); };
    // The lookup returns exactly id, owner_id and owner_name to anyone the owner has not blocked,
    // the owner included.
    EXPECT_EQ(lookup(friend_to_be), json::array({{{"id", invite["id"]}, {"owner_id", owner}, {"owner_name", "Olive"}}}));
    EXPECT_EQ(lookup(owner).size(), 1u);
    EXPECT_EQ(lookup(blocked), json::array());
    EXPECT_EQ(rows(friend_to_be, "get_friend_invite", {{"p_id", "00000000-0000-4000-8000-00000000dead"}}), json::array());

    EXPECT_EQ(rpc(owner, "redeem_friend_invite", {{"p_invite_id", invite["id"]}}).status, 400) << "one's own link";
    // Redeeming one's own link and an unknown id both answer 400.
    EXPECT_EQ(rpc(friend_to_be, "redeem_friend_invite", {{"p_invite_id", "00000000-0000-4000-8000-00000000dead"}}).status, 400);
    // Redeeming answers 200 with the id of the request it made, which the next line finds among
    // the owner's incoming requests.
    auto redeemed = rpc(friend_to_be, "redeem_friend_invite", {{"p_invite_id", invite["id"]}});
    ASSERT_EQ(redeemed.status, 200) << redeemed.body;
    EXPECT_EQ(rows(owner, "incoming_friend_requests")[0]["id"], redeemed.json());
    // Redeeming again while that request is pending returns the same id rather than making a
    // second one.
    EXPECT_EQ(rpc(friend_to_be, "redeem_friend_invite", {{"p_invite_id", invite["id"]}}).json(), redeemed.json());
    // Blocks stay silent: no error, no request.
    auto across = rpc(blocked, "redeem_friend_invite", {{"p_invite_id", invite["id"]}});
    EXPECT_EQ(across.status, 200);
    // Across a block, redeeming answers 200 with null, and the owner still has only the one
    // incoming request.
    EXPECT_EQ(across.body, "null");
    EXPECT_EQ(rows(owner, "incoming_friend_requests").size(), 1u);
}

TEST_F(FriendsTest, ABlockEndsTheFriendshipAndKeepsThePairApartSilently) {
    std::string a = person("Ann"), b = person("Ben");
    befriend(a, b);
    // Pending requests with third parties, B to Other, A to Third, A to Cat and B to Cat, all of
    // which must survive the block.
    ASSERT_TRUE(request_id(b, person("Other")).is_string());
    ASSERT_TRUE(request_id(a, person("Third")).is_string());
    std::string c = person("Cat");
    ASSERT_TRUE(request_id(a, c).is_string());
    ASSERT_TRUE(request_id(b, c).is_string());
    // Every profile gets a public list, so an empty public_list_names below comes from the block
    // alone.
    sql("update profiles set public_lists = '[{\"type\":\"category\",\"key\":\"Home\"}]'");
    // Notifications from the setup requests are cleared, so the count at the end sees only what
    // the block and the later calls produce.
    sql("delete from notifications");

    // B blocks A; the friendship rows go with it, as the next three checks show.
    ASSERT_EQ(rpc(b, "block_user", {{"p_target", a}}).status, 204);
    EXPECT_EQ(rows(a, "list_friends"), json::array());
    EXPECT_EQ(rows(b, "list_friends"), json::array());
    EXPECT_EQ(count("select count(*) from friendships"), 0);

    std::string ben_username = sql("select username from profiles where id = " + q(b))[0][0];
    std::string ann_username = sql("select username from profiles where id = " + q(a))[0][0];
    // The same checks run from both sides, blocker and blocked, each looking up the other.
    for (const auto& [who, other, other_name] : {std::tuple{a, b, ben_username}, std::tuple{b, a, ann_username}}) {
        EXPECT_EQ(rows(who, "search_users_by_username", {{"p_query", other_name}}), json::array());
        EXPECT_EQ(rows(who, "public_profile", {{"p_user_id", other}}), json::array());
        EXPECT_EQ(rows(who, "public_list_names", {{"p_owner", other}}), json::array());
        EXPECT_EQ(rows(who, "friend_profile", {{"p_friend_id", other}}), json::array());
        auto r = rpc(who, "send_friend_request", {{"p_target", other}});
        EXPECT_EQ(r.status, 200) << r.body;
        // A request across a block answers 200 with null, the same as a request that is already
        // pending.
        EXPECT_EQ(r.body, "null") << "a request across a block quietly does nothing";
    }
    EXPECT_EQ(count("select count(*) from app_private.friend_requests where status = 'pending' and "
                    "sender_id in (" +
                    q(a) + "," + q(b) + ") and target_id in (" + q(a) + "," + q(b) + ")"),
              0);
    EXPECT_EQ(count("select count(*) from notifications"), 0) << "nobody is told";
    // Requests to other people are untouched.
    EXPECT_EQ(count("select count(*) from app_private.friend_requests where status = 'pending'"), 4);
    EXPECT_EQ(rows(b, "outgoing_friend_requests").size(), 2u);
    // Others still find both.
    EXPECT_EQ(rows(c, "search_users_by_username", {{"p_query", ben_username}}).size(), 1u);
}

TEST_F(FriendsTest, ProceduresRefuseAnonAndAnAal1TokenOfAUserWithASecondFactor) {
    std::string me = person("Mfa"), other = person("Other");
    // Once this account has a verified second factor, each listed procedure refuses its aal1 token
    // with 403, while an anonymous call gets 401.
    sql("insert into auth.mfa_factors (user_id, status, secret) values (" + q(me) + ", 'verified', 's')");
    const std::vector<std::pair<std::string, json>> calls = {
        {"search_users_by_username", {{"p_query", "other"}}},
        {"list_friends", json::object()},
        {"incoming_friend_requests", json::object()},
        {"outgoing_friend_requests", json::object()},
        {"get_friend_invite", {{"p_id", other}}},
        {"redeem_friend_invite", {{"p_invite_id", other}}},
        {"send_friend_request", {{"p_target", other}}},
        {"respond_friend_request", {{"p_request_id", other}, {"p_accept", true}}},
        {"remove_friend", {{"p_friend_id", other}}},
        {"public_profile", {{"p_user_id", other}}},
        {"public_list_names", {{"p_owner", other}}},
        {"friend_profile", {{"p_friend_id", other}}},
    };
    for (const auto& [name, args] : calls) {
        EXPECT_EQ(rpc("", name, args).status, 401) << name;
        EXPECT_EQ(rpc(me, name, args).status, 403) << name;
    }
    // The same account with an aal2 token reaches public_profile, so the 403 above comes from the
    // assurance level alone.
    EXPECT_EQ(rpc(me, "public_profile", {{"p_user_id", other}}, "aal2").status, 200);
    // Reading the friendships table over REST is refused to the aal1 token as well.
    EXPECT_EQ(request(Principal{me}, Call{"GET", "/friendships", form({{"select", "*"}})}).status, 403);
    // None of the refused send or redeem calls created a request.
    EXPECT_EQ(count("select count(*) from app_private.friend_requests"), 0);
    // The private store is out of the REST layer's reach.
    EXPECT_EQ(request(Principal{other}, Call{"GET", "/friend_requests", form({{"select", "*"}})}).status, 404);
}

} // namespace
} // namespace vantry::rest::testing

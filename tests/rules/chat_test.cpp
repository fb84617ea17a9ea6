// Conversations and messages under their one participation rule: who may open, read, send, edit,
// delete and attach, for a participant, a former member, a stranger and a blocked friend.
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "rest_fixture.h"

namespace vantry::rest::testing {
namespace {

using nlohmann::json;

// Asks the server to answer a write with the rows it touched, so the callers can read ids from a
// POST and count rows changed by a PATCH or DELETE; without it a write refused by the row rules
// could not be told from one that succeeded.
Call returning(Call c) {
    c.headers["prefer"] = "return=representation";
    return c;
}

// Each test starts from reset(): users a and b come from PgTest, c and d are added here, and the
// group, friendships and names are rebuilt.
class Chat : public PgTest {
protected:
    // Shared by every test in the process and created only while still empty, so c and d are
    // inserted once and then reused.
    static inline std::string user_c, user_d;
    // A fixed id, so reset() can recreate the same group and tests can pass it straight to the
    // group procedures.
    const std::string group = "00000000-0000-4000-8000-00000000a001";

    void SetUp() override {
        PgTest::SetUp();
        // Stops before any SQL once the base setup has failed or skipped the test.
        if (HasFatalFailure() || IsSkipped()) return;
        listen_to_every_table();
        if (user_c.empty()) {
            // The first returned id becomes c and the second d.
            auto ids = sql("insert into auth.users (email) values ('c@example.test'), ('d@example.test') returning id::text");
            user_c = ids[0][0];
            user_d = ids[1][0];
        }
        // Runs before every test, so no test depends on rows another test left behind.
        reset();
    }

    // a, b and d in the group; a and b friends; names Ada, Bea and Cy (c and d).
    void reset() {
        // Deleting the conversations also clears what the tests sent in them, and the block and
        // notice tables are emptied so an earlier block or notice cannot leak into the next test.
        sql("delete from app_private.conversations; delete from public.groups; delete from public.friendships;"
            "delete from public.list_shares; delete from public.blocked_users; delete from public.notifications");
        sql("insert into public.groups (id, name, created_by) values ('" + group + "', 'Climbers', '" + user_a + "')");
        // a gets the nickname 'Captain' and b and d an empty one; the names test expects the
        // nickname only when it is non-empty.
        sql("insert into public.group_members (group_id, user_id, nickname) values ('" + group + "', '" + user_a +
            "', 'Captain'), ('" + group + "', '" + user_b + "', ''), ('" + group + "', '" + user_d + "', '')");
        // Friendship is stored in both directions, one row per side.
        sql("insert into public.friendships (user_id, friend_id) values ('" + user_a + "', '" + user_b + "'), ('" + user_b +
            "', '" + user_a + "')");
        // Every profile other than a and b falls to 'Cy', which is why c and d both read as 'Cy'.
        sql("update public.profiles set name = case id when '" + user_a + "'::uuid then 'Ada' when '" + user_b +
            "'::uuid then 'Bea' else 'Cy' end");
    }

    // C's list "Workout" shared with each of these, and its conversation.
    std::string share_cs_list(const std::vector<std::string>& with) {
        // Adds one view share per listed user, then C opens the list conversation as its owner and
        // returns its id, or an empty string on failure.
        for (const auto& u : with)
            sql("insert into public.list_shares (owner_id, list_type, list_key, list_name, shared_with_id, permission) values "
                "('" +
                user_c + "', 'category', 'Workout', 'Workout', '" + u + "', 'view')");
        return open(Principal{user_c}, "get_or_create_list_conversation",
                    {{"p_owner", user_c}, {"p_type", "category"}, {"p_key", "Workout"}, {"p_name", "Workout"}});
    }

    // Ordered by body, so the result can be compared with an expected vector already in that
    // order; rows the reader may not see are simply absent.
    std::vector<std::string> bodies_read_by(const Principal& who, const std::string& conversation) {
        auto r = request(
            who, {"GET", "/messages", form({{"select", "body"}, {"conversation_id", "eq." + conversation}, {"order", "body"}})});
        std::vector<std::string> out;
        for (const auto& row : r.json()) out.push_back(row["body"]);
        return out;
    }

    // Uses EXPECT rather than ASSERT so the test goes on; on any status but 200 it returns an
    // empty string, and later comparisons fail instead of parsing an error body.
    std::string open(const Principal& who, const std::string& procedure, const json& args) {
        auto r = request(who, rpc(procedure, args));
        EXPECT_EQ(r.status, 200) << procedure << ": " << r.body;
        return r.status == 200 ? r.json().get<std::string>() : "";
    }

    // Fills in the conversation and makes the caller the sender, defaulting the body to "hello"
    // unless the caller gave one; a forged sender has to be built by hand.
    Reply send(const Principal& who, const std::string& conversation, json extra = json::object()) {
        extra["conversation_id"] = conversation;
        extra["sender_id"] = who.user_id;
        if (!extra.contains("body")) extra["body"] = "hello";
        return request(who, returning({"POST", "/messages", "", extra.dump()}));
    }

    // An upload's row rule, checked the way the storage module inserts: as the caller, in a transaction.
    bool may_upload(const std::string& user, const std::string& name) {
        // The role and claims are set local to this transaction, and the rollback at the end
        // undoes them together with any inserted row.
        sql("begin");
        sql("set local role authenticated");
        sql("select set_config('request.jwt.claims', '{\"role\":\"authenticated\",\"aal\":\"aal1\",\"sub\":\"" + user +
            "\"}', true)");
        // The object name is sent as a parameter instead of being spliced into the statement text.
        const char* values[] = {name.c_str()};
        PGresult* r = PQexecParams(conn.get(),
                                   "insert into storage.objects (bucket_id, name, version) "
                                   "values ('chat-attachments', $1, gen_random_uuid())",
                                   1, nullptr, values, nullptr, nullptr, 0);
        // Any error from the insert, whether a row rule or a check, counts as refused.
        bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        PQclear(r);
        // Rolling back also clears the aborted state a failed insert leaves, so the fixture's
        // connection can be used again.
        PQclear(PQexec(conn.get(), "rollback"));
        return ok;
    }
};

// One conversation per group, per pair of friends and per shared list, whoever opens it first, and
// none for anyone outside it.
TEST_F(Chat, EachKindOpensOneConversationForItsParticipantsOnly) {
    Principal a{user_a}, b{user_b}, c{user_c};
    auto g = open(a, "get_or_create_group_conversation", {{"gid", group}});
    EXPECT_EQ(open(b, "get_or_create_group_conversation", {{"gid", group}}), g);
    auto f = open(b, "get_or_create_friend_conversation", {{"p_other", user_a}});
    EXPECT_EQ(open(a, "get_or_create_friend_conversation", {{"p_other", user_b}}), f) << "whoever asks first";

    json list = {{"p_owner", user_a}, {"p_type", "category"}, {"p_key", "Workout"}, {"p_name", "Workout"}};
    auto owner_list = open(a, "get_or_create_list_conversation", list);
    // b may not open A's list conversation until A has shared the list with b.
    EXPECT_EQ(request(b, rpc("get_or_create_list_conversation", list)).status, 403) << "not shared yet";
    sql("insert into public.list_shares (owner_id, list_type, list_key, list_name, shared_with_id, permission) values ('" +
        user_a + "', 'category', 'Workout', 'Workout', '" + user_b + "', 'view')");
    // After the share, b gets the conversation A already opened, not a new one.
    EXPECT_EQ(open(b, "get_or_create_list_conversation", list), owner_list);

    struct Refused {
        const char* what;
        Principal who;
        const char* procedure;
        json args;
        int status;
    } refused[] = {
        {"stranger, group", c, "get_or_create_group_conversation", {{"gid", group}}, 403},
        {"stranger, friend", c, "get_or_create_friend_conversation", {{"p_other", user_a}}, 403},
        {"oneself", a, "get_or_create_friend_conversation", {{"p_other", user_a}}, 403},
        {"stranger, list", c, "get_or_create_list_conversation", list, 403},
        {"signed out", Principal{}, "get_or_create_group_conversation", {{"gid", group}}, 401},
        {"stranger, names", c, "conversation_participant_names", {{"cid", g}}, 403},
    };
    // The signed-out caller gets 401 and each other refused caller 403.
    for (const auto& r : refused) EXPECT_EQ(request(r.who, rpc(r.procedure, r.args)).status, r.status) << r.what;
    // Three conversations in all: the group, the friend pair and the list; none of the refused
    // calls created one.
    EXPECT_EQ(sql("select count(*) from app_private.conversations")[0][0], "3");

    auto names = request(b, rpc("conversation_participant_names", {{"cid", g}}));
    ASSERT_EQ(names.status, 200) << names.body;
    std::vector<std::string> seen;
    for (const auto& row : names.json()) seen.push_back(row["name"]);
    std::sort(seen.begin(), seen.end());
    // Sorted names of the three members: a's nickname 'Captain', then b and d by profile name
    // because their nicknames are empty; c, who is not a member, is absent.
    EXPECT_EQ(seen, (std::vector<std::string>{"Bea", "Captain", "Cy"})) << "the group nickname when set";
}

TEST_F(Chat, ParticipantsReadSendEditAndDeleteOthersCannot) {
    Principal a{user_a}, b{user_b}, c{user_c}, d{user_d};
    auto g = open(a, "get_or_create_group_conversation", {{"gid", group}});
    auto sent = send(a, g, {{"body", "first"}});
    ASSERT_EQ(sent.status, 201) << sent.body;
    // The id comes from the representation returned by send().
    const std::string id = sent.json()[0]["id"];
    // d leaves after the message was sent, so d now stands as a former member.
    sql("delete from public.group_members where user_id = '" + user_d + "'"); // d leaves: the history goes too

    // Counts the rows the reader's row rules let through; a refused reader gets an empty array,
    // not an error.
    auto read = [&](const Principal& who) {
        return request(who, {"GET", "/messages", form({{"select", "*"}, {"conversation_id", "eq." + g}})}).json().size();
    };
    EXPECT_EQ(read(a), 1u);
    EXPECT_EQ(read(b), 1u);
    EXPECT_EQ(read(c), 0u) << "stranger";
    EXPECT_EQ(read(d), 0u) << "former member";

    EXPECT_EQ(send(b, g).status, 201);
    EXPECT_EQ(send(c, g).status, 403) << "stranger";
    EXPECT_EQ(send(d, g).status, 403) << "former member";
    // b posts with a as sender_id, so the message claims a sender other than the caller.
    EXPECT_EQ(request(b, returning({"POST", "/messages", "",
                                    json{{"conversation_id", g}, {"sender_id", user_a}, {"body", "forged"}}.dump()}))
                  .status,
              403)
        << "another sender";

    // Sends an edited_at far in the past so the check below can tell whether the server set its
    // own time.
    auto edit = [&](const Principal& who, const std::string& msg) {
        return request(who, returning({"PATCH", "/messages", form({{"id", "eq." + msg}}),
                                       R"({"body":"changed","edited_at":"2000-01-01T00:00:00Z"})"}));
    };
    // A PATCH the row rules exclude changes no row and returns an empty array rather than an error
    // status.
    EXPECT_EQ(edit(b, id).json().size(), 0u) << "not the sender";
    EXPECT_EQ(edit(d, id).json().size(), 0u) << "former member";
    auto edited = edit(a, id);
    ASSERT_EQ(edited.json().size(), 1u) << edited.body;
    EXPECT_EQ(edited.json()[0]["body"], "changed");
    EXPECT_NE(edited.json()[0]["edited_at"], "2000-01-01T00:00:00+00:00") << "the server dates edits";
    // Changing a message's kind is refused outright with 403 instead of matching no row.
    EXPECT_EQ(request(a, {"PATCH", "/messages", form({{"id", "eq." + id}}), R"({"kind":"sticker"})"}).status, 403);

    auto sticker = send(a, g, {{"kind", "sticker"}, {"sticker_id", "\xF0\x9F\x94\xA5"}, {"body", "\xF0\x9F\x94\xA5"}});
    ASSERT_EQ(sticker.status, 201) << sticker.body;
    // The sticker message matches no row for an edit, even when its sender asks.
    EXPECT_EQ(edit(a, sticker.json()[0]["id"]).json().size(), 0u) << "only text is edited";

    // Returns how many rows the DELETE removed: 0 when refused, 1 when done.
    auto remove = [&](const Principal& who, const std::string& msg) {
        return request(who, returning({"DELETE", "/messages", form({{"id", "eq." + msg}})})).json().size();
    };
    EXPECT_EQ(remove(b, id), 0u);
    EXPECT_EQ(remove(c, id), 0u);
    EXPECT_EQ(remove(a, id), 1u);

    // Upload names take the form conversation/sender/file; a participant may write only under
    // their own folder.
    EXPECT_TRUE(may_upload(user_b, g + "/" + user_b + "/1700000000000-photo.png"));
    EXPECT_FALSE(may_upload(user_b, g + "/" + user_a + "/1700000000000-photo.png")) << "another sender's folder";
    EXPECT_FALSE(may_upload(user_c, g + "/" + user_c + "/1700000000000-photo.png")) << "stranger";
    EXPECT_FALSE(may_upload(user_d, g + "/" + user_d + "/1700000000000-photo.png")) << "former member";
    // A first segment that is not a conversation id is refused.
    EXPECT_FALSE(may_upload(user_b, "not-a-uuid/" + user_b + "/x.png"));
}

TEST_F(Chat, MessageKindsAreCheckedAndOthersHearOfEachMessage) {
    Principal a{user_a}, b{user_b};
    // A friend conversation between a and b; every case below is sent by a into it.
    auto f = open(a, "get_or_create_friend_conversation", {{"p_other", user_b}});
    // The public URL prefix of a's own folder in this conversation; the accepted attachment lies
    // under it.
    const std::string own = "https://vantry.test/storage/v1/object/public/chat-attachments/" + f + "/" + user_a + "/";
    // b creates an invite of their own, so a referring to it is another person's invite.
    auto invite = request(
        b, returning({"POST", "/list_share_invites", "", R"({"list_type":"category","list_key":"Food","list_name":"Food"})"}));
    ASSERT_EQ(invite.status, 201) << invite.body;
    const std::string bs_invite = invite.json()[0]["id"];

    struct Case {
        const char* what;
        json row;
        int status;
    } cases[] = {
        {"text", {{"body", "hi"}}, 201},
        {"empty body", {{"body", ""}}, 400},
        {"too long", {{"body", std::string(4001, 'x')}}, 400},
        {"unknown kind", {{"kind", "poll"}}, 400},
        {"sticker", {{"kind", "sticker"}, {"sticker_id", "\xE2\x9C\xA8"}, {"body", "\xE2\x9C\xA8"}}, 201},
        {"sticker not in the set", {{"kind", "sticker"}, {"sticker_id", "x"}, {"body", "x"}}, 400},
        {"sticker and body differ", {{"kind", "sticker"}, {"sticker_id", "\xE2\x9C\xA8"}, {"body", "hi"}}, 400},
        {"attachment", {{"kind", "attachment"}, {"attachment_url", own + "1-a.png"}, {"body", "a b.png"}}, 201},
        {"attachment elsewhere", {{"kind", "attachment"}, {"attachment_url", "https://evil.test/x.png"}}, 400},
        {"attachment in another's folder",
         {{"kind", "attachment"},
          {"attachment_url", "https://vantry.test/storage/v1/object/public/chat-attachments/" + f + "/" + user_b + "/x.png"}},
         400},
        {"javascript address", {{"kind", "attachment"}, {"attachment_url", "javascript:alert(1)//" + own + "x.png"}}, 400},
        {"attachment without address", {{"kind", "attachment"}}, 400},
        {"list invite without invite", {{"kind", "list_invite"}}, 403},
        {"another's list invite", {{"kind", "list_invite"}, {"list_invite_id", bs_invite}}, 403},
    };
    // Each case is sent as a new message; only "text", "sticker" and "attachment" return 201.
    for (const auto& c : cases) EXPECT_EQ(send(a, f, c.row).status, c.status) << c.what;

    // Three sent: B hears of each, once; A of none. A's block then closes the chat both ways.
    EXPECT_EQ(sql("select count(*) from public.notifications where user_id = '" + user_b + "' and kind = 'message'")[0][0], "3");
    // A sender hears of none of their own messages.
    EXPECT_EQ(sql("select count(*) from public.notifications where user_id = '" + user_a + "'")[0][0], "0");
    // A notice's title is the sender's profile name.
    EXPECT_EQ(sql("select title from public.notifications where user_id = '" + user_b + "' limit 1")[0][0], "Ada");

    ASSERT_EQ(request(a, rpc("block_user", {{"p_target", user_b}})).status, 204);
    // After the block, b's read returns an empty array, including the messages sent before it.
    EXPECT_EQ(request(b, {"GET", "/messages", form({{"select", "id"}, {"conversation_id", "eq." + f}})}).body, "[]");
    EXPECT_EQ(send(b, f).status, 403) << "blocked friend";
    EXPECT_EQ(send(a, f).status, 403) << "the blocker neither";
    // Neither may the conversation be reopened while the block stands.
    EXPECT_EQ(request(b, rpc("get_or_create_friend_conversation", {{"p_other", user_a}})).status, 403);
    EXPECT_FALSE(may_upload(user_b, f + "/" + user_b + "/x.png"));
}

// A write that names no rows meets only the write rules: each must ask for current participation itself.
TEST_F(Chat, OnlyASenderWhoStillTakesPartEditsOrDeletesTheirMessages) {
    // A sender, a way to open a conversation while they still take part, and the SQL that ends
    // their participation.
    struct Former {
        const char* what;
        std::string sender;
        std::function<std::string()> conversation; // opened while the sender takes part
        std::string leave;
    };
    const Former formers[] = {
        {"a removed group member", user_d,
         [this] {
             return open(Principal{user_a}, "get_or_create_group_conversation", {{"gid", group}});
         },
         "delete from public.group_members where user_id = '" + user_d + "'"},
        {"a list recipient whose share went", user_b,
         [this] {
             // d keeps their share, so only b's participation ends when b's share is deleted.
             return share_cs_list({user_b, user_d});
         },
         "delete from public.list_shares where shared_with_id = '" + user_b + "'"},
        {"a friend no longer", user_b,
         [this] {
             return open(Principal{user_a}, "get_or_create_friend_conversation", {{"p_other", user_b}});
         },
         "delete from public.friendships"},
        {"a participant still", user_b,
         [this] {
             return open(Principal{user_a}, "get_or_create_group_conversation", {{"gid", group}});
         },
         ""},
    };
    // Without an id, the PATCH or DELETE carries no filter and is limited only by the row rules.
    struct Write {
        const char* what;
        bool by_id;
        bool deletes;
    } writes[] = {{"edit naming no rows", false, false},
                  {"edit by id", true, false},
                  {"delete naming no rows", false, true},
                  {"delete by id", true, true}};
    // Four senders times four writes give sixteen runs, each from a fresh reset().
    for (const auto& former : formers) {
        for (const auto& w : writes) {
            reset();
            // Opened after reset(), since reset() deletes every conversation.
            const std::string conversation = former.conversation();
            auto sent = send(Principal{former.sender}, conversation, {{"body", "mine"}});
            ASSERT_EQ(sent.status, 201) << former.what << ": " << sent.body;
            const std::string id = sent.json()[0]["id"];
            if (!former.leave.empty()) sql(former.leave);
            const std::string filter = w.by_id ? form({{"id", "eq." + id}}) : "";
            auto reply =
                request(Principal{former.sender}, w.deletes ? Call{"DELETE", "/messages", filter}
                                                            : Call{"PATCH", "/messages", filter, R"({"body":"rewritten"})"});
            // A refusal may be any status below 500 or no change at all; the row check below
            // decides.
            EXPECT_LT(reply.status, 500) << reply.body;
            // Read through the fixture's connection, turning edited_at into "t" or "f".
            auto left = sql("select body, edited_at is not null from public.messages where id = '" + id + "'");
            const bool allowed = former.leave.empty();
            // A former sender leaves ["mine","f"] untouched; for the participant a delete leaves
            // no row and an edit leaves ["rewritten","t"]. E.g. "a friend no longer" with "delete
            // by id" expects [["mine","f"]].
            const json expected = !allowed    ? json::array({json::array({"mine", "f"})})
                                  : w.deletes ? json::array()
                                              : json::array({json::array({"rewritten", "t"})});
            EXPECT_EQ(left, expected) << w.what << " by " << former.what;
        }
    }
}

TEST_F(Chat, ABlockedPairInAThirdPersonsListSeesNeitherTheOthersMessagesNorName) {
    Principal a{user_a}, b{user_b}, c{user_c};
    // C owns the list and shares it with a and b, so all three are in its conversation.
    const std::string l = share_cs_list({user_a, user_b});
    const std::vector<std::pair<Principal, std::string>> first = {{a, "from Ada"}, {b, "from Bea"}, {c, "from Cy"}};
    for (const auto& [who, text] : first) ASSERT_EQ(send(who, l, {{"body", text}}).status, 201);
    ASSERT_EQ(request(a, rpc("block_user", {{"p_target", user_b}})).status, 204);
    // b can still send, because the block is between a and b and both still share the list with C.
    ASSERT_EQ(send(b, l, {{"body", "after the block"}}).status, 201) << "both still talk with the list's owner";
    // The newest change on messages, which is the "after the block" insert just made.
    const std::string change = sql("select max(id)::text from realtime.changes where table_name = 'messages'")[0][0];

    using Names = std::vector<std::string>;
    // Each reader's expected bodies and names, already in sorted order: the blocker sees neither
    // b's messages nor b's name, and the blocked sees none of a's.
    struct Seen {
        const char* who;
        Principal id;
        Names messages, names;
    } seen[] = {
        {"the blocker", a, {"from Ada", "from Cy"}, {"Ada", "Cy"}},
        {"the blocked", b, {"after the block", "from Bea", "from Cy"}, {"Bea", "Cy"}},
        {"the owner", c, {"after the block", "from Ada", "from Bea", "from Cy"}, {"Ada", "Bea", "Cy"}},
    };
    // Parallel arrays, one entry per reader: the label that keys the answer, the user id and the
    // claims as JSON text.
    json keys = json::array(), uids = json::array(), claims = json::array();
    for (const auto& s : seen) {
        EXPECT_EQ(bodies_read_by(s.id, l), s.messages) << s.who;
        auto r = request(s.id, rpc("conversation_participant_names", {{"cid", l}}));
        ASSERT_EQ(r.status, 200) << r.body;
        Names names;
        for (const auto& row : r.json()) names.push_back(row["name"]);
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, s.names) << s.who;
        keys.push_back(s.who);
        uids.push_back(s.id.user_id);
        claims.push_back(json{{"sub", s.id.user_id}, {"role", "authenticated"}, {"aal", "aal1"}}.dump());
    }
    // The feed's check of the message sent after the block, for all three readers in one statement.
    auto rows = sql("select reader, visible from realtime.readers(" + change +
                    ", false, 'authenticated', "
                    "array(select jsonb_array_elements_text('" +
                    keys.dump() +
                    "')), "
                    "array(select jsonb_array_elements_text('" +
                    uids.dump() +
                    "')::uuid), "
                    "array(select jsonb_array_elements_text('" +
                    claims.dump() + "')::jsonb), false) order by reader");
    // Ordered by label; only the blocker may not see the "after the block" message.
    EXPECT_EQ(rows, json::parse(R"([["the blocked","t"],["the blocker","f"],["the owner","t"]])"));
    // Nor did a hear of it.
    EXPECT_EQ(
        sql("select count(*) from public.notifications where user_id = '" + user_a + "' and body = 'after the block'")[0][0],
        "0");
}

TEST_F(Chat, AGroupMessageIsHeardByEachOtherMemberWhoWantsItAndIsNotBlocked) {
    // b has no preferences, c turned message notices off, d blocked the sender.
    Principal a{user_a};
    // c joins the group, so c is a member beside a, b and d.
    sql("insert into public.group_members (group_id, user_id) values ('" + group + "', '" + user_c + "')");
    // With messages turned off, c gets no message notice.
    sql("update public.profiles set notification_prefs = '{\"messages\": false, \"group_events\": true}' where id = '" + user_c +
        "'");
    // d blocks a, so d hears nothing a sends.
    sql("insert into public.blocked_users (blocker_id, blocked_id) values ('" + user_d + "', '" + user_a + "')");
    auto g = open(a, "get_or_create_group_conversation", {{"gid", group}});
    ASSERT_EQ(send(a, g).status, 201);
    ASSERT_EQ(send(a, g, {{"body", "again"}}).status, 201);
    // Only b's two notices remain, ordered by body: "again" before "hello", each as user, title,
    // body and url.
    EXPECT_EQ(sql("select string_agg(user_id::text || ' ' || title || ' ' || body || ' ' || url, ',' order by body) "
                  "from public.notifications where kind = 'message'")[0][0],
              user_b + " Ada again /," + user_b + " Ada hello /");
}

TEST_F(Chat, ANoticeForAUserWhoIsNotThereFailsAsTheUsersKeyDoes) {
    // The key's insert check runs once per statement; its error, its lock and the rest of the key stay.
    auto error_of = [](const std::string& query) {
        // Returns the SQLSTATE, message, detail, constraint and table of the statement's error,
        // with an empty string for each field absent, as on success.
        PGresult* r = PQexec(conn.get(), query.c_str());
        auto field = [&](int code) {
            const char* v = PQresultErrorField(r, code);
            return std::string(v ? v : "");
        };
        std::vector<std::string> out{field(PG_DIAG_SQLSTATE), field(PG_DIAG_MESSAGE_PRIMARY), field(PG_DIAG_MESSAGE_DETAIL),
                                     field(PG_DIAG_CONSTRAINT_NAME), field(PG_DIAG_TABLE_NAME)};
        PQclear(r);
        return out;
    };
    const std::string nobody = "00000000-0000-4000-8000-0000000000ff";
    // 23503 is the standard SQLSTATE for a foreign key violation.
    const std::vector<std::string> missing{
        "23503", "insert or update on table \"notifications\" violates foreign key constraint \"notifications_user_id_fkey\"",
        "Key (user_id)=(" + nobody + ") is not present in table \"users\".", "notifications_user_id_fkey", "notifications"};
    // Alone, after a user who is there, and when one statement writes many.
    EXPECT_EQ(error_of("insert into public.notifications (user_id, kind, title) values ('" + nobody + "', 'x', 'y')"), missing);
    // One row for a user who exists, then one for nobody.
    EXPECT_EQ(error_of("insert into public.notifications (user_id, kind, title) values ('" + user_a + "', 'x', 'y'), ('" +
                       nobody + "', 'x', 'y')"),
              missing);
    // Many rows from a single statement, the last of them for nobody.
    EXPECT_EQ(error_of("insert into public.notifications (user_id, kind, title) select id, 'x', 'y' from auth.users "
                       "union all select '" +
                       nobody + "', 'x', 'y'"),
              missing);
    // Each failing statement left none of its rows, including the valid ones before the bad one.
    EXPECT_EQ(sql("select count(*) from public.notifications")[0][0], "0");
    // An update matching no row raises no error, so the SQLSTATE is empty.
    EXPECT_EQ(error_of("update public.notifications set user_id = '" + nobody + "'")[0], ""); // none to update
    sql("insert into public.notifications (user_id, kind, title) values ('" + user_c + "', 'x', 'y')");
    // Once a notice exists, moving it to nobody fails the same way.
    EXPECT_EQ(error_of("update public.notifications set user_id = '" + nobody + "'")[0], "23503");

    // A notice being written holds its user as the key did: deleting the user waits for it.
    sql("begin");
    // Left uncommitted while a second connection tries to lock d's user row.
    sql("insert into public.notifications (user_id, kind, title) values ('" + user_d + "', 'x', 'held')");
    // A second connection to the same database, outside the open transaction.
    pgtest::Conn other(PQconnectdb(fresh_db->url().c_str()));
    ASSERT_EQ(PQstatus(other.get()), CONNECTION_OK) << PQerrorMessage(other.get());
    // NOWAIT makes a held lock fail at once with 55P03, the standard SQLSTATE for a lock not
    // available, instead of waiting.
    PGresult* r = PQexec(other.get(), ("select 1 from auth.users where id = '" + user_d + "' for update nowait").c_str());
    // Guards the null a successful lock would give.
    EXPECT_EQ(std::string(PQresultErrorField(r, PG_DIAG_SQLSTATE) ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : ""), "55P03");
    PQclear(r);
    // The second connection is closed before the rollback releases the notice's hold.
    other.reset();
    sql("rollback");

    // Deleting a user still takes their notices with them.
    auto gone = sql("insert into auth.users (email) values ('gone@example.test') returning id::text")[0][0].get<std::string>();
    // One notice for the user about to be deleted and one more for c.
    sql("insert into public.notifications (user_id, kind, title) values ('" + gone + "', 'x', 'y'), ('" + user_c +
        "', 'x', 'z')");
    // Deleting the user must remove their notice rather than fail.
    sql("delete from auth.users where id = '" + gone + "'");
    // c's notice 'y' left from the failed update, and 'z'; gone's own 'y' is no longer there, so
    // the result is "y,z" and not "y,y,z".
    EXPECT_EQ(sql("select string_agg(title, ',' order by title) from public.notifications")[0][0], "y,z");
}

} // namespace
} // namespace vantry::rest::testing

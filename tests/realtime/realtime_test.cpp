/*
 * Tests the realtime layer at three levels: the wire protocol of a Session fed raw JSON frames,
 * the pure filter and index helpers (parse_filter, row_matches, equality_keys, FeedIndex), and
 * end-to-end delivery, where a Listener started on a Hub turns committed database changes into
 * postgres_changes pushes. A fake token check maps fixed token strings to principals. The Socket
 * helper collects every frame a session sends, so a test can block until enough frames of one
 * event have arrived. Frames are arrays of join ref, ref, topic, event and payload, so tests read
 * index 3 for the event and index 4 for the payload.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>

#include "database.h"
#include "realtime/realtime.h"

using nlohmann::json;
using namespace vantry;

namespace {

// Fixed user ids that the fake tokens resolve to and that tests write into owner columns; the
// database tests compare them with auth.uid() in row rules, so they must stay valid UUID text.
const std::string alice = "aaaaaaaa-0000-4000-8000-000000000001";
const std::string bob = "bbbbbbbb-0000-4000-8000-000000000002";

// Builds a signed-in principal for `id` under session "1"; `exp` defaults to a large value so the
// token stays live, while "alice-expired" passes 1000, which a later test treats as expired and
// therefore anonymous.
core::Principal user(const std::string& id, double exp = 4102444800) {
    return core::Principal::user(id, "1", {{"sub", id}, {"role", "authenticated"}, {"aal", "aal1"}, {"exp", exp}});
}

// Stands in for the transport's token check.
std::optional<core::Principal> verify(std::string_view token) {
    // Any token not listed here returns nullopt, which the session handles as a refused token (the
    // "forged" cases below).
    if (token == "anon-key") return core::Principal::anonymous_caller();
    if (token == "alice-token") return user(alice);
    if (token == "bob-token") return user(bob);
    if (token == "alice-expired") return user(alice, 1000);
    // The same user as alice-token, but under session "2" and with no exp claim; the database
    // tests expect it to read alice's rows just as alice-token does.
    if (token == "alice-device-2")
        return core::Principal::user(alice, "2",
                                     json{{"sub", alice}, {"role", "authenticated"}, {"aal", "aal1"}, {"session_id", "2"}});
    // The principal id "x" and a sub claim that is not a UUID make a row rule comparing owner with
    // auth.uid() fail for this caller; EachOfManySubscribersIsCheckedAsItself uses it to show that
    // one failing check does not hold back the others.
    if (token == "broken-sub") return core::Principal::user("x", "1", json{{"sub", "not-a-uuid"}, {"role", "authenticated"}});
    return std::nullopt;
}

// The frames a session sent, for a test to wait on.
class Socket {
public:
    // The returned callback captures `this`, so the Socket must outlive every session that may
    // still send through it. That is why the last test closes its sessions before its sockets are
    // destroyed.
    realtime::Session::Send sender() {
        return [this](std::string frame) {
            std::lock_guard lock(mutex_);
            // Frames are parsed back to JSON under the lock, and waiters are woken only after the
            // push, so a woken wait sees the new frame.
            frames_.push_back(json::parse(frame));
            cv_.notify_all();
        };
    }
    // Waits until `count` frames with this event arrived; returns them.
    std::vector<json> wait(const std::string& event, std::size_t count, int ms = 5000) {
        // The predicate is checked under the mutex, so a frame pushed between checks is not
        // missed. On timeout the call returns whatever matched so far, which may be fewer than
        // `count`, and a timeout of 0 just takes a snapshot. Tests ask for one more than should
        // come, with a short timeout, to prove that nothing else arrived.
        std::unique_lock lock(mutex_);
        cv_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return matching(event).size() >= count; });
        return matching(event);
    }
    // Returns a copy, so callers can index it after the lock is released.
    std::vector<json> all() {
        std::lock_guard lock(mutex_);
        return frames_;
    }
    // Drops earlier frames, so a following wait or all() sees only the answers to the next frame
    // sent.
    void clear() {
        std::lock_guard lock(mutex_);
        frames_.clear();
    }

private:
    // Compares index 3, the event, of each stored frame; it is called only from wait, while mutex_
    // is held.
    std::vector<json> matching(const std::string& event) {
        std::vector<json> out;
        for (auto& f : frames_)
            if (f[3] == event) out.push_back(f);
        return out;
    }
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<json> frames_;
};

// Builds a phx_join frame with join ref and ref both `ref`, topic "realtime:" plus `channel`,
// broadcast and presence switched off, and `changes` as the postgres_changes bindings. For
// example, join_frame("6", "room1", changes, "alice-token") gives
// ["6","6","realtime:room1","phx_join",{...,"access_token":"alice-token"}]. With nullopt the
// access_token key is left out entirely, which is how tests make a session fall back to its key.
std::string join_frame(const std::string& ref, const std::string& channel, const json& changes,
                       std::optional<std::string> token) {
    json payload = {{"config",
                     {{"broadcast", {{"ack", false}, {"self", false}}},
                      {"presence", {{"key", ""}, {"enabled", false}}},
                      {"postgres_changes", changes},
                      {"private", false}}}};
    if (token) payload["access_token"] = *token;
    return json::array({ref, ref, "realtime:" + channel, "phx_join", payload}).dump();
}

// A filter value as the client library writes it: quoted when it holds ,()" or \ or edge spaces.
std::string quoted(const std::string& value) {
    // A value counts as plain when it has none of the five special characters, is not empty and
    // has no space at either end. For example, abc stays as it is, while a,b and " 42" come back
    // wrapped in double quotes.
    const bool plain =
        value.find_first_of(",()\"\\") == std::string::npos && !value.empty() && value.front() != ' ' && value.back() != ' ';
    if (plain) return value;
    std::string out = "\"";
    for (char c : value) {
        // Inside the quotes each double quote and backslash gets a backslash first, so a"b becomes
        // "a\"b" and parse_filter reads back the exact text.
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

} // namespace

// One anonymous-key session walks through a join, a heartbeat, token pushes, a leave, refused
// joins and unmatched or malformed frames, and the exact answer frames are checked at each step.
TEST(RealtimeProtocol, JoinHeartbeatLeaveAndErrors) {
    realtime::Hub hub("host=/nonexistent dbname=none"); // no change is dispatched here
    Socket socket;
    // The arguments are the hub, the send callback, the token check and the key the session uses
    // when a join carries no token; here the key is one that verify accepts.
    auto session = realtime::Session::create(hub, socket.sender(), verify, "anon-key");

    // There are two bindings, an INSERT one with an equality filter and an any-event one with no
    // filter, so the echo can be checked both with and without a filter key.
    const json changes = json::array({{{"event", "INSERT"},
                                       {"schema", "public"},
                                       {"table", "messages"},
                                       {"filter", "conversation_id=eq.5a1e6f0c-3c8b-4d5e-9f00-000000000001"}},
                                      {{"event", "*"}, {"schema", "public"}, {"table", "conversations"}}});
    session->receive(join_frame("6", "room1", changes, "alice-token"));
    // The reply must carry the join ref and ref "6" and the topic, with status ok.
    auto replies = socket.wait("phx_reply", 1);
    ASSERT_EQ(replies.size(), 1u);
    auto reply = replies[0];
    EXPECT_EQ(reply[0], "6");
    EXPECT_EQ(reply[1], "6");
    EXPECT_EQ(reply[2], "realtime:room1");
    EXPECT_EQ(reply[4]["status"], "ok");
    // The reply lists the bindings back with an integer id for each; the ids differ between
    // bindings, and later postgres_changes pushes name their targets by these ids.
    auto echo = reply[4]["response"]["postgres_changes"];
    ASSERT_EQ(echo.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        for (auto key : {"event", "schema", "table"}) EXPECT_EQ(echo[i][key], changes[i][key]) << key;
        EXPECT_EQ(echo[i].contains("filter"), changes[i].contains("filter"));
        EXPECT_TRUE(echo[i]["id"].is_number_integer());
    }
    EXPECT_EQ(echo[0]["filter"], changes[0]["filter"]);
    EXPECT_NE(echo[0]["id"], echo[1]["id"]);
    // After the reply the session also sends a system frame with status ok on the same join ref.
    auto system = socket.wait("system", 1);
    ASSERT_EQ(system.size(), 1u);
    EXPECT_EQ(system[0][0], "6");
    EXPECT_EQ(system[0][4]["status"], "ok");

    socket.clear();
    // A heartbeat on the phoenix topic has a null join ref and is answered on that topic with its
    // own ref "8" and an empty ok response.
    session->receive(R"([null,"8","phoenix","heartbeat",{}])");
    EXPECT_EQ(socket.all().at(0), json::parse(R"([null,"8","phoenix","phx_reply",{"status":"ok","response":{}}])"));

    // An access_token push gets no reply, whatever its token; a bad one says so on the channel.
    socket.clear();
    // These pushes reuse room1's join ref "6"; a token that verifies, even another user's,
    // produces no frame here.
    session->receive(R"(["6","7","realtime:room1","access_token",{"access_token":"bob-token"}])");
    session->receive(R"(["6","7","realtime:room1","access_token",{"access_token":"anon-key"}])");
    EXPECT_TRUE(socket.all().empty());
    // Only "forged" fails verify, giving one system error frame. The channel stays joined: the
    // leave below is still answered ok.
    session->receive(R"(["6","7","realtime:room1","access_token",{"access_token":"forged"}])");
    ASSERT_EQ(socket.all().size(), 1u);
    EXPECT_EQ(socket.all()[0][3], "system");
    EXPECT_EQ(socket.all()[0][4]["status"], "error");

    socket.clear();
    // The leave is answered with the leave frame's own refs, and afterwards channels() is empty.
    session->receive(R"(["6","9","realtime:room1","phx_leave",{}])");
    EXPECT_EQ(socket.all().at(0), json::parse(R"(["6","9","realtime:room1","phx_reply",{"status":"ok","response":{}}])"));
    EXPECT_TRUE(session->channels().empty());

    // Refused joins answer an error reply with a reason and join nothing.
    struct Case {
        const char* what;
        std::string frame;
    };
    // Each case is refused for a different reason: an unknown token, the unknown operator zz, a
    // filter with no operator, a column name that is not a plain identifier, an event outside the
    // accepted set, and a binding without a schema.
    std::vector<Case> refused{
        {"forged token", join_frame("10", "x", changes, "forged")},
        {"bad filter operator",
         join_frame("11", "x", json::array({{{"event", "*"}, {"schema", "public"}, {"table", "t"}, {"filter", "a=zz.1"}}}),
                    "alice-token")},
        {"filter without operator",
         join_frame("12", "x", json::array({{{"event", "*"}, {"schema", "public"}, {"table", "t"}, {"filter", "a"}}}),
                    "alice-token")},
        {"column name with SQL",
         join_frame("13", "x", json::array({{{"event", "*"}, {"schema", "public"}, {"table", "t"}, {"filter", "a;drop=eq.1"}}}),
                    "alice-token")},
        {"unknown event",
         join_frame("14", "x", json::array({{{"event", "TRUNCATE"}, {"schema", "public"}, {"table", "t"}}}), "alice-token")},
        {"no schema", join_frame("15", "x", json::array({{{"event", "*"}, {"table", "t"}}}), "alice-token")},
    };
    // Each refusal must be exactly one phx_reply with status error and a string reason, and none
    // may add a channel, which is checked after the loop.
    for (auto& c : refused) {
        socket.clear();
        session->receive(c.frame);
        auto frames = socket.all();
        ASSERT_EQ(frames.size(), 1u) << c.what;
        EXPECT_EQ(frames[0][3], "phx_reply") << c.what;
        EXPECT_EQ(frames[0][4]["status"], "error") << c.what;
        EXPECT_TRUE(frames[0][4]["response"]["reason"].is_string()) << c.what;
    }
    EXPECT_TRUE(session->channels().empty());

    // A push to a topic that is not joined is refused; frames of no protocol are ignored.
    socket.clear();
    // A push to a topic never joined gets a reply whose reason is "unmatched topic".
    session->receive(R"(["1","2","realtime:nowhere","broadcast",{}])");
    ASSERT_EQ(socket.all().size(), 1u);
    EXPECT_EQ(socket.all()[0][4]["response"]["reason"], "unmatched topic");
    socket.clear();
    // The junk covers empty text, an unbalanced bracket, an object, a two-element array, a
    // non-string topic, a bare string and a heartbeat with no payload; each must be dropped
    // without any answer.
    for (auto junk : {"", "[", "{}", "[1,2]", R"([null,null,5,"x",{}])", "\"text\"", R"([null,"1","phoenix","heartbeat"])"})
        session->receive(junk);
    EXPECT_TRUE(socket.all().empty());
}

// Frames nested 300000 brackets deep must be dropped without joining or answering ok, and the same
// session must still answer a heartbeat afterwards.
TEST(RealtimeProtocol, DeeplyNestedFramesAreDroppedAndTheSessionGoesOn) {
    realtime::Hub hub("host=/nonexistent dbname=none");
    Socket socket;
    auto session = realtime::Session::create(hub, socket.sender(), verify, "anon-key");
    // 300000 opening brackets followed by as many closing ones make well-formed but extremely deep
    // JSON.
    const std::string deep = std::string(300000, '[') + std::string(300000, ']');
    // The deep value sits inside the join config, so a join that parsed would have to read it.
    session->receive(R"(["1","1","realtime:x","phx_join",{"config":)" + deep + "}]");
    // Here the deep value takes the place of the join ref of a heartbeat.
    session->receive("[" + deep + R"(,"2","phoenix","heartbeat",{}])");
    session->receive(R"(["1","3","realtime:x","broadcast",{"a":")" + std::string(100, '[') + R"("}])"); // inside a string
    // The deep frames join and answer nothing (at most a refusal); brackets inside a string are text.
    for (const auto& f : socket.all()) EXPECT_NE(f[4]["status"], "ok") << f.dump();
    EXPECT_TRUE(session->channels().empty());
    // The broadcast with ref "3" must be answered as an unmatched topic, which proves it parsed:
    // bracket text inside a string does not count as nesting.
    auto unmatched = socket.wait("phx_reply", 1);
    EXPECT_TRUE(std::any_of(unmatched.begin(), unmatched.end(),
                            [](const json& f) { return f[1] == "3" && f[4]["response"]["reason"] == "unmatched topic"; }));
    socket.clear();
    // A heartbeat after the deep frames still gets its ok reply, so the session outlives them.
    session->receive(R"([null,"4","phoenix","heartbeat",{}])");
    EXPECT_EQ(socket.all().at(0), json::parse(R"([null,"4","phoenix","phx_reply",{"status":"ok","response":{}}])"));
}

// When a join carries no access_token the session key is used instead: a session whose key
// verifies joins with the anonymous role, and one whose key fails is refused.
TEST(RealtimeProtocol, JoinWithoutTokenUsesTheKeyAndAnInvalidKeyIsRefused) {
    realtime::Hub hub("host=/nonexistent dbname=none");
    Socket good, bad;
    auto with_key = realtime::Session::create(hub, good.sender(), verify, "anon-key");
    // verify does not know "not-a-key", so this session's fallback identity fails.
    auto without = realtime::Session::create(hub, bad.sender(), verify, "not-a-key");
    auto changes = json::array({{{"event", "*"}, {"schema", "public"}, {"table", "t"}}});
    with_key->receive(join_frame("1", "a", changes, std::nullopt));
    without->receive(join_frame("1", "a", changes, std::nullopt));
    EXPECT_EQ(good.wait("phx_reply", 1).at(0)[4]["status"], "ok");
    ASSERT_EQ(with_key->channels().size(), 1u);
    // The channel's caller takes the role "anon" from the anonymous principal.
    EXPECT_EQ(with_key->channels()[0].caller.role, "anon");
    EXPECT_EQ(bad.wait("phx_reply", 1).at(0)[4]["status"], "error");
}

// parse_filter turns a filter string into conditions and row_matches applies them to a JSON row;
// each case pairs a filter with whether it matches this row.
TEST(RealtimeFilter, ParsesAndMatchesRows) {
    // The row holds a number, a string containing a comma, a boolean, a user id and a null, so
    // every kind of cell is tried.
    auto row = json{{"id", 42}, {"name", "a,b"}, {"done", false}, {"owner", alice}, {"note", nullptr}};
    struct Case {
        std::string filter;
        bool matches;
    };
    // Worked examples: id=eq.42.0 matches 42 because numbers compare by value; name=eq."a,b" needs
    // quotes because a bare comma separates conditions; "id=gt.0,id=lt.10" is two conditions that
    // must both hold, and 42 fails the second; a null note matches neither eq.x nor neq.x, and a
    // missing column matches nothing.
    std::vector<Case> cases{
        {"id=eq.42", true},          {"id=eq.42.0", true},        {"id=neq.42", false},     {"id=gt.41", true},
        {"id=gte.43", false},        {"id=lt.100", true},         {"id=in.(1,2,42)", true}, {"id=in.(1,2)", false},
        {"name=eq.\"a,b\"", true},   {"done=eq.false", true},     {"done=eq.true", false},  {"owner=eq." + alice, true},
        {"id=gt.0,id=lt.100", true}, {"id=gt.0,id=lt.10", false}, {"missing=eq.1", false},  {"note=eq.x", false},
        {"note=neq.x", false},
    };
    for (auto& c : cases) {
        auto conditions = realtime::parse_filter(c.filter);
        ASSERT_TRUE(conditions) << c.filter;
        EXPECT_EQ(realtime::row_matches(*conditions, row), c.matches) << c.filter;
    }
    // These are refused: empty text, no operator, a value with no operator prefix, an unknown
    // operator, a column starting with a digit, an in list without parentheses, and an unclosed
    // quote.
    for (auto bad : {"", "id", "id=42", "id=like.x", "1d=eq.1", "id=in.1,2", "name=eq.\"open"})
        EXPECT_FALSE(realtime::parse_filter(bad)) << bad;
}

// The index's keys say "equal" exactly where the filter does, for every kind of cell.
TEST(RealtimeFilter, EqualityKeysAgreeWithTheFilter) {
    // The cells cover integers, a fraction, negative zero, strings that look like numbers, empty
    // text, booleans, null, an array, an object, a huge double, and 2^53+1, an integer a double
    // cannot hold exactly.
    const std::vector<json> cells{42,
                                  42.5,
                                  -0.0,
                                  0,
                                  "42",
                                  "42.0",
                                  "abc",
                                  "",
                                  true,
                                  false,
                                  nullptr,
                                  json::array({1}),
                                  json{{"k", 1}},
                                  1e300,
                                  9007199254740993ull};
    // The values add spellings that may or may not equal a cell: exponent and decimal forms of 42,
    // signed zero, case variants, single-letter booleans, the JSON text of the array and the
    // object, nan, inf, a leading space and hex.
    const std::vector<std::string> values{"42",
                                          "42.0",
                                          "4.2e1",
                                          "42.5",
                                          "0",
                                          "-0",
                                          "abc",
                                          "ABC",
                                          "",
                                          "true",
                                          "TRUE",
                                          "t",
                                          "f",
                                          "false",
                                          "null",
                                          "[1]",
                                          "{\"k\":1}",
                                          "1e300",
                                          "9007199254740993",
                                          "nan",
                                          "inf",
                                          " 42",
                                          "0x2a"};
    // For each cell and value, row_matches gives the truth. Whenever equality_keys(value) is not
    // empty, the cell's equality_key must be among those keys exactly when row_matches says equal,
    // so a lookup by key neither misses nor adds a match. An empty key list leaves the value out
    // of the check, and "nan" is required to give one.
    for (const auto& cell : cells)
        for (const auto& value : values) {
            // quoted keeps values such as " 42" or "{\"k\":1}" intact, so the filter compares
            // against exactly this text.
            auto conditions = realtime::parse_filter("c=eq." + quoted(value));
            ASSERT_TRUE(conditions) << value;
            const bool equal = realtime::row_matches(*conditions, json{{"c", cell}});
            const auto keys = realtime::equality_keys(value);
            if (keys.empty()) continue; // judged one by one
            const bool found = std::find(keys.begin(), keys.end(), realtime::equality_key(cell)) != keys.end();
            EXPECT_EQ(found, equal) << cell.dump() << " = " << value;
        }
    EXPECT_TRUE(realtime::equality_keys("nan").empty());
}

// The index offers every binding a row may match, and passes over equality bindings of other values
// and other tables; a removed channel is gone from it.
TEST(RealtimeIndex, OffersEveryBindingARowMayMatchAndNoOtherEqualityBinding) {
    // Builds an any-event binding on schema public. An empty filter leaves filter and conditions
    // unset, so the binding is unfiltered, and an empty table means every table of the schema, as
    // binding 7 shows.
    auto binding = [](const std::string& table, const std::string& filter) {
        realtime::Binding b;
        b.event = "*";
        b.schema = "public";
        b.table = table;
        if (!filter.empty()) {
            b.filter = filter;
            b.conditions = *realtime::parse_filter(filter);
        }
        return b;
    };
    // Each Feed holds a topic and its bindings. The index keeps feeds by shared pointer and offers
    // candidates naming a feed and the positions of its bindings.
    auto feed = std::make_shared<realtime::Feed>();
    feed->topic = "realtime:a";
    feed->bindings = {binding("notes", "owner=eq." + alice),        // 0: by value
                      binding("notes", "owner=eq." + bob),          // 1: by value, another
                      binding("notes", ""),                         // 2: unfiltered
                      binding("notes", "owner=neq." + bob),         // 3: scanned
                      binding("notes", "n=in.(1,2)"),               // 4: scanned
                      binding("notes", "n=gt.5,owner=eq." + alice), // 5: by value after another condition
                      binding("tasks", "owner=eq." + alice),        // 6: another table
                      binding("", "n=eq.2"),                        // 7: every table, by value
                      binding("notes", "n=eq.2.0")};                // 8: numbers by value
    // A second feed with the same equality binding shows that one value finds bindings across
    // feeds.
    auto other = std::make_shared<realtime::Feed>();
    other->topic = "realtime:b";
    other->bindings = {binding("notes", "owner=eq." + alice)};
    realtime::FeedIndex index;
    index.add(feed);
    index.add(other);
    // listens_to is true when any binding covers the schema and table. Binding 7 has no table, so
    // any public table counts, but another schema does not.
    EXPECT_TRUE(index.listens_to("public", "notes"));
    EXPECT_TRUE(index.listens_to("public", "anything")); // binding 7
    EXPECT_FALSE(index.listens_to("private", "notes"));

    // Maps each candidate feed's topic to the binding positions offered for the row and its old
    // values; a null `old` means there is no old row.
    auto offered = [&](const std::string& table, const json& row, const json& old) {
        std::map<std::string, std::vector<std::size_t>> out;
        for (auto& c : index.candidates("public", table, row, old)) out[c.feed->topic] = c.bindings;
        return out;
    };
    using Offer = std::map<std::string, std::vector<std::size_t>>;
    // For alice with n=2: binding 0 is found by owner, 2 is unfiltered, 3 and 4 are always offered
    // for testing against the row, 5 is found through its owner equality, and 7 and 8 are found
    // through n=2, with 2.0 keyed like 2. Bindings 1 and 6 are passed over, and the other feed
    // offers its binding 0.
    EXPECT_EQ(offered("notes", json{{"owner", alice}, {"n", 2}}, nullptr),
              (Offer{{"realtime:a", {0, 2, 3, 4, 5, 7, 8}}, {"realtime:b", {0}}}));
    // For bob with n=7, bob's equality binding, the unfiltered one and the two scanned ones are
    // offered; 5, 7 and 8 are keyed on values this row does not hold.
    EXPECT_EQ(offered("notes", json{{"owner", bob}, {"n", 7}}, nullptr), (Offer{{"realtime:a", {1, 2, 3, 4}}}));
    // An update is offered to the bindings of its old values too.
    EXPECT_EQ(offered("notes", json{{"owner", bob}, {"n", 7}}, json{{"owner", alice}, {"n", 7}}),
              (Offer{{"realtime:a", {0, 1, 2, 3, 4, 5}}, {"realtime:b", {0}}}));
    // On tasks only binding 6 is offered: binding 7 is keyed on n, which this row lacks.
    EXPECT_EQ(offered("tasks", json{{"owner", alice}}, nullptr), (Offer{{"realtime:a", {6}}}));
    // A cell holding the text "2" is still offered to binding 7, so the equality lookup does not
    // drop it; whether it really matches is left to row_matches.
    EXPECT_EQ(offered("tasks", json{{"n", "2"}}, nullptr), (Offer{{"realtime:a", {7}}}));

    // remove takes the raw pointer of the feed. Afterwards its bindings are no longer offered, and
    // its every-table binding no longer counts for listens_to.
    index.remove(feed.get());
    EXPECT_EQ(offered("notes", json{{"owner", alice}, {"n", 2}}, nullptr), (Offer{{"realtime:b", {0}}}));
    EXPECT_FALSE(index.listens_to("public", "anything"));
    index.remove(other.get());
    // feeds() counts the feeds held; with both removed it is zero and no table is listened to.
    EXPECT_EQ(index.feeds(), 0u);
    EXPECT_FALSE(index.listens_to("public", "notes"));
}

// Each limit of a socket refuses the join in an error reply with its reason, and joins nothing.
TEST(RealtimeProtocol, JoinsPastALimitAreRefusedWithTheReason) {
    // The limits are set low so each can be reached with a few joins: two channels per socket, two
    // sockets per user, three sockets per client address, filters of up to 40 bytes and three
    // bindings per join.
    realtime::FeedLimits limits;
    limits.channels_per_socket = 2;
    limits.sockets_per_user = 2;
    limits.sockets_per_client = 3;
    limits.filter_bytes = 40;
    limits.bindings_per_join = 3;
    realtime::Hub hub("host=/nonexistent dbname=none", 1, limits);
    auto one = json::array({{{"event", "*"}, {"schema", "public"}, {"table", "t"}}});
    // Each Peer keeps a Socket beside its session. Peers are held by unique_ptr, so each Socket
    // stays at one address while the vector grows, since the session's send callback points at it.
    struct Peer {
        Socket socket;
        std::shared_ptr<realtime::Session> session;
    };
    std::vector<std::unique_ptr<Peer>> peers;
    // The last argument of create is the client string that the per-address limit counts.
    auto open = [&](const std::string& client) {
        peers.push_back(std::make_unique<Peer>());
        peers.back()->session = realtime::Session::create(hub, peers.back()->socket.sender(), verify, "anon-key", client);
        return peers.back().get();
    };
    // The reply to the last frame sent to `peer`.
    auto answer = [](Peer* peer, const std::string& frame) {
        // With a timeout of 0 only frames already present are read, so the reply must have been
        // sent by the time receive returns; a missing reply comes back as null JSON.
        peer->socket.clear();
        peer->session->receive(frame);
        auto replies = peer->socket.wait("phx_reply", 1, 0);
        return replies.empty() ? json() : replies.back()[4];
    };
    // Checks for status error and for `words` in the reason; get<std::string> throws when the
    // reason is missing or is not a string.
    auto refused_for = [](const json& reply, const std::string& words) {
        return reply["status"] == "error" && reply["response"]["reason"].get<std::string>().find(words) != std::string::npos;
    };

    auto* a = open("198.51.100.1");
    EXPECT_EQ(answer(a, join_frame("1", "c1", one, "alice-token"))["status"], "ok");
    EXPECT_EQ(answer(a, join_frame("2", "c2", one, "alice-token"))["status"], "ok");
    // A third channel goes past channels_per_socket of 2.
    EXPECT_TRUE(refused_for(answer(a, join_frame("3", "c3", one, "alice-token")), "Too many channels"));
    // Rejoining c2 with a new join ref takes the place it already holds, so channels stays at two.
    EXPECT_EQ(answer(a, join_frame("4", "c2", one, "alice-token"))["status"], "ok"); // a rejoin takes no new place
    EXPECT_EQ(a->session->channels().size(), 2u);
    // Leaving c2 frees a place, so the next two refusals are for their own reasons and not for the
    // channel count.
    a->session->receive(R"(["2","5","realtime:c2","phx_leave",{}])");
    const auto four = json::array({one[0], one[0], one[0], one[0]});
    // Four bindings go past bindings_per_join of 3.
    EXPECT_TRUE(refused_for(answer(a, join_frame("6", "c3", four, "alice-token")), "Too many postgres_changes"));
    // "owner=eq." is 9 bytes, so with 40 x's the filter is 49 bytes, over the 40-byte limit.
    auto long_filter =
        json::array({{{"event", "*"}, {"schema", "public"}, {"table", "t"}, {"filter", "owner=eq." + std::string(40, 'x')}}});
    EXPECT_TRUE(refused_for(answer(a, join_frame("7", "c3", long_filter, "alice-token")), "longer than 40"));
    // After these refusals only c1 is still joined.
    EXPECT_EQ(a->session->channels().size(), 1u);

    // Sockets per user: a third socket of alice is refused, bob's is not; one that closes frees its place.
    auto* b = open("198.51.100.1");
    // b is alice's second socket, within the limit of two per user.
    EXPECT_EQ(answer(b, join_frame("1", "c1", one, "alice-token"))["status"], "ok");
    auto* c = open("198.51.100.1");
    // c would be a third socket of alice, since a and b still hold hers.
    EXPECT_TRUE(refused_for(answer(c, join_frame("1", "c1", one, "alice-token")), "for this user"));
    // The same socket joins under bob's token; the per-user limit counts each user's sockets
    // apart.
    EXPECT_EQ(answer(c, join_frame("2", "c1", one, "bob-token"))["status"], "ok");
    // Taking alice's token by an access_token push falls back to the key's identity, with a notice.
    c->socket.clear();
    // a and b still hold alice's two places, so taking her token on c is refused with one system
    // error frame, and the channel keeps the key's anonymous identity.
    c->session->receive(R"(["2","3","realtime:c1","access_token",{"access_token":"alice-token"}])");
    ASSERT_EQ(c->socket.all().size(), 1u);
    EXPECT_EQ(c->socket.all()[0][4]["status"], "error");
    EXPECT_EQ(c->session->channels().at(0).caller.role, "anon");
    // Closing b frees one of alice's socket places, so c can now join as alice.
    b->session->close();
    EXPECT_EQ(answer(c, join_frame("4", "c2", one, "alice-token"))["status"], "ok");

    // Sockets per client address (a, c and d now; b closed): the next one joins nothing; another
    // address is counted apart.
    auto* d = open("198.51.100.1");
    // d joins anonymously; this address now has a, c and d, three sockets.
    EXPECT_EQ(answer(d, join_frame("1", "c1", one, std::nullopt))["status"], "ok");
    auto* e = open("198.51.100.1");
    // e is a fourth socket from the same address.
    EXPECT_TRUE(refused_for(answer(e, join_frame("1", "c1", one, std::nullopt)), "from this address"));
    EXPECT_TRUE(e->session->channels().empty());
    // A different client string has its own count.
    auto* f = open("198.51.100.2");
    EXPECT_EQ(answer(f, join_frame("1", "c1", one, std::nullopt))["status"], "ok");
    a->session.reset(); // dropped without close: its place is freed too
    auto* g = open("198.51.100.1");
    // With a dropped, this address has c, d and now g, back to three.
    EXPECT_EQ(answer(g, join_frame("1", "c1", one, "bob-token"))["status"], "ok");
}

// In SetUp the fixture creates rt_notes, whose select rule lets a caller read only rows owned by
// auth.uid() when auth.aal_ok() holds, grants select to anon and authenticated, and puts the table
// on the feed. It then starts a Listener bound to a fresh Hub, which TearDown stops.
class RealtimeFeed : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_PG();
        db_ = pgtest::shared_database().connect();
        // Each statement can run again safely: create if not exists, drop policy if exists, then
        // delete every row, so each test starts with an empty table whatever earlier tests left.
        pgtest::run(db_.get(), R"(
            set client_min_messages = warning;
            create table if not exists public.rt_notes (
              id uuid primary key default gen_random_uuid(),
              owner uuid not null,
              topic text not null,
              body text not null default '',
              tags text[] not null default '{}',
              meta jsonb not null default '{}');
            alter table public.rt_notes enable row level security;
            drop policy if exists rt_notes_own on public.rt_notes;
            create policy rt_notes_own on public.rt_notes for select
              using (owner = auth.uid() and auth.aal_ok());
            grant select on public.rt_notes to anon, authenticated;
            select realtime.enable('public.rt_notes');
            delete from public.rt_notes;)");
        // The hub and the listener connect with the URL for the authenticator role, not through
        // the test's own connection.
        const auto server_url = pgtest::shared_database().url("authenticator");
        hub_ = std::make_unique<realtime::Hub>(server_url);
        listener_ = std::make_unique<realtime::Listener>(server_url, *hub_);
        // The listener holds a reference to *hub_, so the hub is created first; start begins
        // turning database changes into pushes.
        listener_->start();
    }
    void TearDown() override {
        // listener_ stays null when SetUp returns before creating it, so stop is called only when
        // it exists.
        if (listener_) listener_->stop();
    }

    // Joins topic realtime:notes with ref "6" on rt_notes with one binding for `event`, adding the
    // filter only when it is not empty. It asserts the join reply is ok before returning the
    // session, which tests hold for as long as they expect pushes.
    std::shared_ptr<realtime::Session> subscribe(Socket& socket, const std::string& filter, std::optional<std::string> token,
                                                 const std::string& event = "*") {
        auto session = realtime::Session::create(*hub_, socket.sender(), verify, "anon-key");
        json binding = {{"event", event}, {"schema", "public"}, {"table", "rt_notes"}};
        if (!filter.empty()) binding["filter"] = filter;
        session->receive(join_frame("6", "notes", json::array({binding}), token));
        EXPECT_EQ(socket.wait("phx_reply", 1).at(0)[4]["status"], "ok");
        return session;
    }

    // Returns the new row's id as text; every row gets tags {a,b} and meta {"k":1}. The arguments
    // are placed into the SQL text as they are, so tests pass only fixed ids and plain words.
    std::string insert(const std::string& owner, const std::string& topic, const std::string& body = "") {
        return pgtest::run(db_.get(), "insert into public.rt_notes (owner, topic, body, tags, meta) values ('" + owner + "', '" +
                                          topic + "', '" + body + "', '{a,b}', '{\"k\":1}') returning id");
    }

    // Members are destroyed in reverse order, so the listener goes before the hub it refers to,
    // and the hub before the test connection.
    pgtest::Conn db_;
    std::unique_ptr<realtime::Hub> hub_;
    std::unique_ptr<realtime::Listener> listener_;
};

// Alice's subscriber filtered on topic work sees the insert, update and delete of her own work row
// in order, and nothing of rows she may not read or that fail the filter.
TEST_F(RealtimeFeed, FilteredSubscriberGetsItsRowsChangesInOrderAndNothingElse) {
    Socket socket;
    auto session = subscribe(socket, "topic=eq.work", "alice-token");
    const std::string big(20000, 'x'); // far over NOTIFY's payload limit

    insert(alice, "home");                    // does not match the filter
    insert(bob, "work");                      // matches, but alice may not read it
    auto id = insert(alice, "work", "first"); // matches and readable
    // The 20000-character body must still arrive whole in the update's record.
    pgtest::run(db_.get(), "update public.rt_notes set body = '" + big + "' where id = '" + id + "'");
    pgtest::run(db_.get(), "delete from public.rt_notes where owner = '" + bob + "'"); // a delete alice could not read
    pgtest::run(db_.get(), "delete from public.rt_notes where id = '" + id + "'");

    // Exactly three pushes are expected: the insert, update and delete of alice's work row.
    auto pushes = socket.wait("postgres_changes", 3);
    ASSERT_EQ(pushes.size(), 3u);
    // Each push names the binding id from the join in "ids" and carries join ref "6" with a null
    // ref.
    const auto binding_id = session->channels().at(0).bindings.at(0).id;
    std::vector<std::string> types;
    for (auto& p : pushes) {
        EXPECT_EQ(p[0], "6");
        EXPECT_TRUE(p[1].is_null());
        EXPECT_EQ(p[2], "realtime:notes");
        EXPECT_EQ(p[4]["ids"], json::array({binding_id}));
        EXPECT_EQ(p[4]["data"]["schema"], "public");
        EXPECT_EQ(p[4]["data"]["table"], "rt_notes");
        EXPECT_TRUE(p[4]["data"]["errors"].is_null());
        types.push_back(p[4]["data"]["type"]);
    }
    EXPECT_EQ(types, (std::vector<std::string>{"INSERT", "UPDATE", "DELETE"}));

    // The record gives each column as JSON: uuid and text as strings, the text array as a JSON
    // array, and jsonb as an object.
    auto inserted = pushes[0][4]["data"];
    EXPECT_EQ(inserted["record"]["id"], id);
    EXPECT_EQ(inserted["record"]["owner"], alice);
    EXPECT_EQ(inserted["record"]["body"], "first");
    EXPECT_EQ(inserted["record"]["tags"], json::array({"a", "b"}));
    EXPECT_EQ(inserted["record"]["meta"], json({{"k", 1}}));
    EXPECT_TRUE(inserted["old_record"].is_null());
    // columns list the name and type of all six columns in table order, with the text array type
    // named _text.
    auto columns = inserted["columns"];
    ASSERT_EQ(columns.size(), 6u);
    EXPECT_EQ(columns[0], json({{"name", "id"}, {"type", "uuid"}}));
    EXPECT_EQ(columns[4], json({{"name", "tags"}, {"type", "_text"}}));
    EXPECT_EQ(columns[5], json({{"name", "meta"}, {"type", "jsonb"}}));
    // commit_timestamp ends in Z, a UTC time.
    EXPECT_EQ(inserted["commit_timestamp"].get<std::string>().back(), 'Z');

    EXPECT_EQ(pushes[1][4]["data"]["record"]["body"], big);
    auto deleted = pushes[2][4]["data"];
    // A delete's old_record holds only the primary key.
    EXPECT_EQ(deleted["old_record"], json({{"id", id}}));

    // Processing is in order, so once the delete is here nothing else is coming for these rows.
    EXPECT_EQ(socket.wait("postgres_changes", 4, 300).size(), 3u);
}

// One transaction's changes are announced together; those of a table nobody listens to are passed
// over without being loaded, and the others still arrive, in order, at every binding that wants them.
TEST_F(RealtimeFeed, ChangesCommittedTogetherArriveInOrderPastThoseOfUnwatchedTables) {
    // rt_quiet is set up like rt_notes, but at first nothing listens to it.
    pgtest::run(db_.get(), R"(
        set client_min_messages = warning;
        create table if not exists public.rt_quiet (id uuid primary key default gen_random_uuid(), owner uuid not null);
        alter table public.rt_quiet enable row level security;
        drop policy if exists rt_quiet_own on public.rt_quiet;
        create policy rt_quiet_own on public.rt_quiet for select using (owner = auth.uid());
        grant select on public.rt_quiet to anon, authenticated;
        select realtime.enable('public.rt_quiet');)");
    Socket notes_socket;
    // Subscribes to every rt_notes change that alice can read.
    auto notes = subscribe(notes_socket, "", "alice-token");
    // quiet(n) inserts n rt_quiet rows in one statement through generate_series.
    auto quiet = [&](int n) {
        return "insert into public.rt_quiet (owner) select '" + alice + "' from generate_series(1, " + std::to_string(n) + ");";
    };
    auto note = [&](const std::string& body) {
        return "insert into public.rt_notes (owner, topic, body) values ('" + alice + "', 't', '" + body + "');";
    };
    // One transaction interleaves 60 quiet rows with two notes; the notes must arrive in commit
    // order.
    pgtest::run(db_.get(), "begin;" + quiet(30) + note("first") + quiet(30) + note("second") + "commit;");
    auto pushes = notes_socket.wait("postgres_changes", 2);
    ASSERT_EQ(pushes.size(), 2u);
    EXPECT_EQ(pushes[0][4]["data"]["record"]["body"], "first");
    EXPECT_EQ(pushes[1][4]["data"]["record"]["body"], "second");

    // A binding to every table of the schema counts as listening to the quiet one too.
    Socket all_socket;
    auto all = realtime::Session::create(*hub_, all_socket.sender(), verify, "anon-key");
    // A binding with no table matches INSERTs on every table of public.
    all->receive(join_frame("7", "all", json::array({{{"event", "INSERT"}, {"schema", "public"}}}), "alice-token"));
    ASSERT_EQ(all_socket.wait("phx_reply", 1).at(0)[4]["status"], "ok");
    // Now that quiet rows are watched, ten quiet inserts and one note in one transaction give 11
    // pushes, the first a quiet row and the last the note.
    pgtest::run(db_.get(), "begin;" + quiet(10) + note("third") + "commit;");
    auto every = all_socket.wait("postgres_changes", 11);
    ASSERT_EQ(every.size(), 11u);
    EXPECT_EQ(every[0][4]["data"]["table"], "rt_quiet");
    EXPECT_EQ(every[10][4]["data"]["record"]["body"], "third");
    // The notes subscriber still gets the third note.
    EXPECT_EQ(notes_socket.wait("postgres_changes", 3).size(), 3u);
}

// Bindings found by an equality's value, by operators tested on the row, unfiltered, on another table
// and on every table: each change reaches exactly the bindings it meets, an update's old value included.
TEST_F(RealtimeFeed, EachKindOfBindingGetsExactlyTheChangesItMeets) {
    // The same rt_quiet setup as the previous test; every step can run again safely.
    pgtest::run(db_.get(), R"(
        set client_min_messages = warning;
        create table if not exists public.rt_quiet (id uuid primary key default gen_random_uuid(), owner uuid not null);
        alter table public.rt_quiet enable row level security;
        drop policy if exists rt_quiet_own on public.rt_quiet;
        create policy rt_quiet_own on public.rt_quiet for select using (owner = auth.uid());
        grant select on public.rt_quiet to anon, authenticated;
        select realtime.enable('public.rt_quiet');)");
    // Builds an any-event binding on public, adding table and filter only when they are not empty.
    auto on = [](const std::string& table, const std::string& filter) {
        json b = {{"event", "*"}, {"schema", "public"}};
        if (!table.empty()) b["table"] = table;
        if (!filter.empty()) b["filter"] = filter;
        return b;
    };
    // The eight bindings, numbered 0 to 7: work, home, not work, in (work, play), unfiltered,
    // owner alice on notes, owner alice on quiet, and owner alice on any table.
    const json bindings =
        json::array({on("rt_notes", "topic=eq.work"), on("rt_notes", "topic=eq.home"), on("rt_notes", "topic=neq.work"),
                     on("rt_notes", "topic=in.(work,play)"), on("rt_notes", ""), on("rt_notes", "owner=eq." + alice),
                     on("rt_quiet", "owner=eq." + alice), on("", "owner=eq." + alice)});
    Socket socket;
    auto session = realtime::Session::create(*hub_, socket.sender(), verify, "anon-key");
    session->receive(join_frame("6", "kinds", bindings, "alice-token"));
    ASSERT_EQ(socket.wait("phx_reply", 1).at(0)[4]["status"], "ok");
    // Collects the binding ids in join order, so the expected pushes can name them by position.
    std::vector<std::int64_t> id;
    const auto channels = session->channels();
    for (auto& b : channels.at(0).bindings) id.push_back(b.id);

    // The steps: insert a work note, move it to home, insert a quiet row, then delete the note.
    const auto note = insert(alice, "work");
    pgtest::run(db_.get(), "update public.rt_notes set topic = 'home' where id = '" + note + "'");
    pgtest::run(db_.get(), "insert into public.rt_quiet (owner) values ('" + alice + "')");
    pgtest::run(db_.get(), "delete from public.rt_notes where id = '" + note + "'");

    auto pushes = socket.wait("postgres_changes", 5);
    std::vector<std::pair<std::string, json>> got;
    for (auto& p : pushes)
        got.emplace_back(p[4]["data"]["table"].get<std::string>() + " " + p[4]["data"]["type"].get<std::string>(), p[4]["ids"]);
    // Worked through: the insert has topic work and meets 0, 3, 4, 5 and 7. The update to home
    // meets 1, 2, 4, 5 and 7; 0 and 3 met only the old value, so they get a separate delete first.
    // The quiet insert meets 6 and 7, and the final delete goes to the bindings the home row met.
    const std::vector<std::pair<std::string, json>> expected{
        {"rt_notes INSERT", json::array({id[0], id[3], id[4], id[5], id[7]})},
        {"rt_notes UPDATE", json::array({id[1], id[2], id[4], id[5], id[7]})},
        {"rt_notes DELETE", json::array({id[0], id[3]})}, // the update took the row out of these filters
        {"rt_quiet INSERT", json::array({id[6], id[7]})},
        {"rt_notes DELETE", json::array({id[1], id[2], id[4], id[5], id[7]})},
    };
    EXPECT_EQ(got, expected);
    // A sixth push within 300 ms would mean some binding got a change it does not meet.
    EXPECT_EQ(socket.wait("postgres_changes", 6, 300).size(), 5u);
}

// A session joined without a token starts anonymous and sees none of alice's rows. Pushing alice's
// token moves it to alice, and the anonymous key or an expired token moves it back.
TEST_F(RealtimeFeed, TokenUpdatesMoveASubscriberBetweenAnonymousAndSignedIn) {
    Socket anon_socket, witness_socket;
    auto anon = subscribe(anon_socket, "owner=eq." + alice, std::nullopt); // joined before the token arrived
    auto witness = subscribe(witness_socket, "owner=eq." + alice, "alice-token");

    insert(alice, "one");
    // The witness, joined as alice from the start, marks the point by which the switching session
    // has been dealt each change.
    ASSERT_EQ(witness_socket.wait("postgres_changes", 1).size(), 1u);

    anon->receive(R"(["6","7","realtime:notes","access_token",{"access_token":"alice-token"}])");
    insert(alice, "two");
    ASSERT_EQ(witness_socket.wait("postgres_changes", 2).size(), 2u);

    // Signing out sends the anonymous key; an expired token counts as anonymous too.
    anon->receive(R"(["6","8","realtime:notes","access_token",{"access_token":"anon-key"}])");
    insert(alice, "three");
    anon->receive(R"(["6","9","realtime:notes","access_token",{"access_token":"alice-expired"}])");
    insert(alice, "four");
    ASSERT_EQ(witness_socket.wait("postgres_changes", 4).size(), 4u);

    // Of the four inserts only "two", made while alice's token was in force, reaches the switching
    // session.
    auto got = anon_socket.wait("postgres_changes", 1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0][4]["data"]["record"]["topic"], "two");
}

TEST_F(RealtimeFeed, EventBindingsAndLeavingAreRespected) {
    Socket socket;
    // A DELETE-only binding ignores the insert and update of the same row.
    auto session = subscribe(socket, "", "alice-token", "DELETE");
    auto id = insert(alice, "x");
    pgtest::run(db_.get(), "update public.rt_notes set body = 'y' where id = '" + id + "'");
    pgtest::run(db_.get(), "delete from public.rt_notes where id = '" + id + "'");
    auto pushes = socket.wait("postgres_changes", 1);
    ASSERT_EQ(pushes.size(), 1u);
    EXPECT_EQ(pushes[0][4]["data"]["type"], "DELETE");

    // After phx_leave the session must get nothing more, which is checked against a witness that
    // receives both changes of the next row.
    session->receive(R"(["6","10","realtime:notes","phx_leave",{}])");
    Socket witness_socket;
    auto witness = subscribe(witness_socket, "", "alice-token");
    pgtest::run(db_.get(), "delete from public.rt_notes where id = '" + insert(alice, "z") + "'");
    ASSERT_EQ(witness_socket.wait("postgres_changes", 2).size(), 2u);
    // 100 ms after the witness had both, the left session still holds only its one earlier push.
    EXPECT_EQ(socket.wait("postgres_changes", 2, 100).size(), 1u);
}

// One change checked for many identities at once: each gets exactly what its own rules allow, and an
// identity whose check fails (its claims break the row rule) costs the others nothing.
TEST_F(RealtimeFeed, EachOfManySubscribersIsCheckedAsItself) {
    // Each pair is a token and whether it may read alice's row: only alice's two live sessions
    // can. broken-sub appears twice, and the expired token reads as anonymous.
    const std::vector<std::pair<std::string, bool>> subscribers{
        {"broken-sub", false}, {"alice-token", true},    {"bob-token", false},     {"anon-key", false},
        {"broken-sub", false}, {"alice-device-2", true}, {"alice-expired", false}, {"alice-token", true},
    };
    std::vector<std::unique_ptr<Socket>> sockets;
    std::vector<std::shared_ptr<realtime::Session>> sessions;
    for (auto& [token, _] : subscribers) {
        sockets.push_back(std::make_unique<Socket>());
        sessions.push_back(subscribe(*sockets.back(), "", token));
    }
    // Past one batch of checks, with readers and non-readers interleaved.
    std::vector<std::unique_ptr<Socket>> crowd;
    // The 70 extra subscribers alternate: odd i uses bob's token and even i uses alice's second
    // session.
    for (int i = 0; i < 70; ++i) {
        crowd.push_back(std::make_unique<Socket>());
        sessions.push_back(subscribe(*crowd.back(), "", i % 2 ? "bob-token" : "alice-device-2"));
    }
    insert(alice, "mine");
    insert(bob, "his");
    Socket witness;
    // The witness joins as bob filtered on topic end, so its one push marks when "end" was
    // processed.
    auto last = subscribe(witness, "topic=eq.end", "bob-token");
    insert(bob, "end"); // in order: once it is here, both earlier changes have been sent
    ASSERT_EQ(witness.wait("postgres_changes", 1).size(), 1u);
    // "end" itself may still be on its way to the others: each waits for what it should get, then
    // nothing more may have come.
    for (std::size_t i = 0; i < subscribers.size(); ++i) {
        // bob's subscribers expect his and end, alice's readers expect mine, and the rest expect
        // nothing.
        auto expected = subscribers[i].first == "bob-token" ? std::vector<std::string>{"his", "end"}
                        : subscribers[i].second             ? std::vector<std::string>{"mine"}
                                                            : std::vector<std::string>{};
        sockets[i]->wait("postgres_changes", expected.size());
        std::vector<std::string> topics;
        // Reading up to three without waiting catches any push beyond the expected ones.
        for (auto& p : sockets[i]->wait("postgres_changes", 3, 0)) topics.push_back(p[4]["data"]["record"]["topic"]);
        EXPECT_EQ(topics, expected) << subscribers[i].first;
    }
    for (int i = 0; i < 70; ++i) {
        // Odd crowd members, on bob's token, expect his and end; even ones expect mine.
        const std::size_t expected = i % 2 ? 2u : 1u;
        crowd[static_cast<std::size_t>(i)]->wait("postgres_changes", expected);
        EXPECT_EQ(crowd[static_cast<std::size_t>(i)]->wait("postgres_changes", 3, 0).size(), expected) << i;
    }
}

// An update that takes a row out of a subscriber's sight (its reader may no longer read it, or it left the
// filter) reaches that subscriber as a delete of the old id; one that keeps it readable stays an update.
TEST_F(RealtimeFeed, AnUpdateThatTakesARowOutOfSightArrivesAsItsDelete) {
    // all follows every alice row, work only rows with topic work, and witness, as bob, marks the
    // end.
    Socket all, work, witness;
    auto a = subscribe(all, "", "alice-token");
    auto w = subscribe(work, "topic=eq.work", "alice-token");
    auto id = insert(alice, "work");
    // Changing only the body keeps the row in both views, so both get an update.
    pgtest::run(db_.get(), "update public.rt_notes set body = 'kept' where id = '" + id + "'");
    // Moving the topic off work reaches work as a delete and all as an update.
    pgtest::run(db_.get(), "update public.rt_notes set topic = 'home' where id = '" + id + "'");
    // Giving the row to bob takes it from alice's sight, so all gets a delete.
    pgtest::run(db_.get(), "update public.rt_notes set owner = '" + bob + "' where id = '" + id + "'");
    auto b = subscribe(witness, "topic=eq.end", "bob-token");
    insert(bob, "end");
    ASSERT_EQ(witness.wait("postgres_changes", 1).size(), 1u);

    std::vector<std::string> seen;
    // all sees INSERT, UPDATE, UPDATE, DELETE.
    for (auto& p : all.wait("postgres_changes", 5, 0)) seen.push_back(p[4]["data"]["type"]);
    EXPECT_EQ(seen, (std::vector<std::string>{"INSERT", "UPDATE", "UPDATE", "DELETE"}));
    auto filtered = work.wait("postgres_changes", 4, 0);
    seen.clear();
    for (auto& p : filtered) seen.push_back(p[4]["data"]["type"]);
    ASSERT_EQ(seen, (std::vector<std::string>{"INSERT", "UPDATE", "DELETE"}));
    // work's delete carries only the old id, and its record is null.
    EXPECT_EQ(filtered[2][4]["data"]["old_record"], json({{"id", id}}));
    EXPECT_TRUE(filtered[2][4]["data"]["record"].is_null());
}

TEST_F(RealtimeFeed, OldChangesArePruned) {
    Socket socket;
    // A subscriber on rt_notes makes the insert be logged into realtime.changes.
    auto session = subscribe(socket, "", std::nullopt); // changes are logged while some feed listens
    insert(alice, "old");
    // With a zero age every logged change is old enough to go, so prune reports at least one and
    // the table ends empty.
    EXPECT_GE(hub_->prune(std::chrono::seconds(0)), 1);
    EXPECT_EQ(pgtest::run(db_.get(), "select count(*) from realtime.changes"), "0");
}

TEST_F(RealtimeFeed, TasksOfAnOwnerReachTheirSubscriber) {
    // Puts the tasks table on the feed and subscribes with a user_id filter as alice.
    pgtest::run(db_.get(), "select realtime.enable('public.tasks')");
    Socket socket;
    auto session = realtime::Session::create(*hub_, socket.sender(), verify, "anon-key");
    session->receive(
        join_frame("6", "shared",
                   json::array({{{"event", "*"}, {"schema", "public"}, {"table", "tasks"}, {"filter", "user_id=eq." + alice}}}),
                   "alice-token"));
    ASSERT_EQ(socket.wait("phx_reply", 1).at(0)[4]["status"], "ok");
    // alice is added to auth.users first, with on conflict do nothing so repeat runs still pass.
    // The insert goes through PQexec so its error message can be shown if it fails.
    PGresult* r = PQexec(db_.get(), ("insert into auth.users (id, email) values ('" + alice +
                                     "', 'a@example.com') on conflict do nothing;"
                                     "insert into public.tasks (id, user_id, name, category) values (gen_random_uuid(), '" +
                                     alice + "', 'Shared task', 'Personal')")
                                        .c_str());
    // The message and status are read before PQclear frees the result.
    std::string error = PQresultErrorMessage(r);
    bool inserted = PQresultStatus(r) == PGRES_COMMAND_OK;
    PQclear(r);
    ASSERT_TRUE(inserted) << error;
    auto pushes = socket.wait("postgres_changes", 1);
    ASSERT_EQ(pushes.size(), 1u);
    EXPECT_EQ(pushes[0][4]["data"]["record"]["name"], "Shared task");
}

// A rule whose function reads the caller itself cannot be checked for many readers at once: its readers
// are checked one by one under their own claims, and still get exactly their rows.
TEST_F(RealtimeFeed, ARuleThatAsksForTheCallerInsideAFunctionIsCheckedReaderByReader) {
    pgtest::run(db_.get(), R"(
        set client_min_messages = warning;
        create table if not exists public.rt_sealed (id uuid primary key default gen_random_uuid(), owner uuid not null);
        create or replace function public.rt_sealed_mine(o uuid) returns boolean language plpgsql stable as
          $$ begin return o = auth.uid(); end $$;
        alter table public.rt_sealed enable row level security;
        drop policy if exists rt_sealed_own on public.rt_sealed;
        create policy rt_sealed_own on public.rt_sealed for select using (public.rt_sealed_mine(owner));
        grant select on public.rt_sealed to anon, authenticated;
        select realtime.enable('public.rt_sealed');)");
    std::vector<std::unique_ptr<Socket>> sockets;
    std::vector<std::shared_ptr<realtime::Session>> sessions;
    // The four readers are alice, bob, alice's second session and the anonymous caller, each on
    // INSERT only.
    for (const char* token : {"alice-token", "bob-token", "alice-device-2", "anon-key"}) {
        sockets.push_back(std::make_unique<Socket>());
        sessions.push_back(realtime::Session::create(*hub_, sockets.back()->sender(), verify, "anon-key"));
        sessions.back()->receive(
            join_frame("6", "sealed", json::array({{{"event", "INSERT"}, {"schema", "public"}, {"table", "rt_sealed"}}}), token));
        ASSERT_EQ(sockets.back()->wait("phx_reply", 1).at(0)[4]["status"], "ok");
    }
    // One statement inserts a row for alice and one for bob.
    pgtest::run(db_.get(), "insert into public.rt_sealed (owner) values ('" + alice + "'), ('" + bob + "')");
    // alice's two sessions and bob each get one row.
    EXPECT_EQ(sockets[0]->wait("postgres_changes", 1).size(), 1u);
    EXPECT_EQ(sockets[1]->wait("postgres_changes", 1).size(), 1u);
    EXPECT_EQ(sockets[2]->wait("postgres_changes", 1).size(), 1u);
    // Once both rows are in, nothing more is coming.
    EXPECT_EQ(sockets[0]->wait("postgres_changes", 2, 300).size(), 1u);
    EXPECT_EQ(sockets[1]->wait("postgres_changes", 2, 0).size(), 1u);
    EXPECT_EQ(sockets[3]->wait("postgres_changes", 1, 0).size(), 0u);
    EXPECT_EQ(sockets[0]->wait("postgres_changes", 1, 0).at(0)[4]["data"]["record"]["owner"], alice);
}

// A table keyed by two columns, as memberships are, made and put on the feed the way a later
// migration does it.
TEST_F(RealtimeFeed, ATableWithACompositeKeyAndNoIdIsOnTheFeed) {
    // rt_members is keyed by the pair of group_id and member and has no id column; the setup ends
    // by emptying it.
    pgtest::run(db_.get(), R"(
        set client_min_messages = warning;
        create table if not exists public.rt_members (
          group_id uuid not null,
          member uuid not null,
          role text not null default 'member',
          primary key (group_id, member));
        alter table public.rt_members enable row level security;
        drop policy if exists rt_members_own on public.rt_members;
        create policy rt_members_own on public.rt_members for select using (member = auth.uid());
        grant select on public.rt_members to anon, authenticated;
        select realtime.enable('public.rt_members');
        delete from public.rt_members;)");
    Socket socket;
    auto session = realtime::Session::create(*hub_, socket.sender(), verify, "anon-key");
    session->receive(join_frame("6", "members", json::array({{{"event", "*"}, {"schema", "public"}, {"table", "rt_members"}}}),
                                "alice-token"));
    ASSERT_EQ(socket.wait("phx_reply", 1).at(0)[4]["status"], "ok");
    const std::string group = "99999999-0000-4000-8000-000000000009";
    pgtest::run(db_.get(), "insert into public.rt_members (group_id, member) values ('" + group + "', '" + bob + "')");
    pgtest::run(db_.get(), "insert into public.rt_members (group_id, member) values ('" + group + "', '" + alice + "')");
    pgtest::run(db_.get(), "update public.rt_members set role = 'owner' where member = '" + alice + "'");
    // This delete also removes bob's row, which alice may not see, so she gets one delete.
    pgtest::run(db_.get(), "delete from public.rt_members");

    auto pushes = socket.wait("postgres_changes", 3);
    ASSERT_EQ(pushes.size(), 3u) << "bob's row is not alice's to see";
    EXPECT_EQ(pushes[0][4]["data"]["record"]["member"], alice);
    EXPECT_EQ(pushes[1][4]["data"]["record"]["role"], "owner");
    // The old_record of the update and of the delete holds both key columns.
    EXPECT_EQ(pushes[1][4]["data"]["old_record"], json({{"group_id", group}, {"member", alice}}));
    EXPECT_EQ(pushes[2][4]["data"]["type"], "DELETE");
    EXPECT_EQ(pushes[2][4]["data"]["old_record"], json({{"group_id", group}, {"member", alice}}));
    EXPECT_EQ(socket.wait("postgres_changes", 4, 300).size(), 3u);

    // realtime.enable must fail on a table with no key.
    pgtest::run(db_.get(), "create table if not exists public.rt_keyless (x int)");
    PGresult* r = PQexec(db_.get(), "select realtime.enable('public.rt_keyless')");
    EXPECT_EQ(PQresultStatus(r), PGRES_FATAL_ERROR) << "a table without any key cannot be on the feed";
    PQclear(r);
}

// Ending a session (each way the auth service does it) closes the channels opened with its tokens,
// with an error, and nothing more reaches them; other sessions of the same user keep theirs.
TEST_F(RealtimeFeed, ChannelsOfAnEndedSessionAreClosedWithAnError) {
    // Ends sessions of alice, so alice must exist in auth.users first.
    pgtest::run(db_.get(), "insert into auth.users (id, email) values ('" + alice + "', 'a@example.com') on conflict do nothing");
    struct Way {
        const char* name;
        std::string end; // SQL with :sid for the session
    };
    // Two rounds end a session, one by setting revoked_at and one by deleting its row.
    for (const Way& way : {Way{"revoked", "update auth.sessions set revoked_at = now() where id = ':sid'"},
                           Way{"deleted", "delete from auth.sessions where id = ':sid'"}}) {
        // sid is the session that will end and kept the one that stays, both alice's.
        auto sid = pgtest::run(db_.get(), "insert into auth.sessions (user_id) values ('" + alice + "') returning id");
        auto kept = pgtest::run(db_.get(), "insert into auth.sessions (user_id) values ('" + alice + "') returning id");
        // Builds alice's principal whose session_id claim is `s`.
        auto token_of = [](const std::string& s) {
            return core::Principal::user(alice, s,
                                         json{{"sub", alice}, {"role", "authenticated"}, {"aal", "aal1"}, {"session_id", s}});
        };
        // Resolves "ending" and "kept" to those two sessions and passes any other token to verify;
        // it captures sid and kept by reference.
        realtime::TokenVerifier check = [&](std::string_view t) -> std::optional<core::Principal> {
            if (t == "ending") return token_of(sid);
            if (t == "kept") return token_of(kept);
            return verify(t);
        };
        Socket ending_socket, kept_socket;
        auto ending = realtime::Session::create(*hub_, ending_socket.sender(), check, "anon-key");
        auto other = realtime::Session::create(*hub_, kept_socket.sender(), check, "anon-key");
        struct Closes { // before the sockets go: the listener may still be delivering to them
            std::shared_ptr<realtime::Session> a, b;
            // closes is declared after the sockets, so it is destroyed first and both sessions
            // close while their sockets still exist.
            ~Closes() {
                a->close();
                b->close();
            }
        } closes{ending, other};
        // Each round watches its own rows only, so changes of the round before cannot reach it.
        json binding = json::array(
            {{{"event", "*"}, {"schema", "public"}, {"table", "rt_notes"}, {"filter", std::string("topic=eq.") + way.name}}});
        ending->receive(join_frame("6", "notes", binding, "ending"));
        other->receive(join_frame("6", "notes", binding, "kept"));
        ASSERT_EQ(ending_socket.wait("phx_reply", 1).at(0)[4]["status"], "ok");
        ASSERT_EQ(kept_socket.wait("phx_reply", 1).at(0)[4]["status"], "ok");
        insert(alice, way.name, "before");
        ASSERT_EQ(ending_socket.wait("postgres_changes", 1).size(), 1u);

        std::string end = way.end;
        // Puts the real session id in place of :sid.
        end.replace(end.find(":sid"), 4, sid);
        pgtest::run(db_.get(), end);
        // The ended channel gets a phx_close for its topic and a system error frame, and the
        // session's channels empty.
        auto closed = ending_socket.wait("phx_close", 1);
        ASSERT_EQ(closed.size(), 1u) << way.name;
        EXPECT_EQ(closed[0][2], "realtime:notes");
        bool error_said = false;
        for (auto& f : ending_socket.all())
            if (f[3] == "system" && f[4]["status"] == "error") error_said = true;
        EXPECT_TRUE(error_said) << way.name;
        EXPECT_TRUE(ending->channels().empty());

        // After the insert the kept session gets its second push, while the ended one stays at
        // one.
        insert(alice, way.name, "after");
        EXPECT_EQ(kept_socket.wait("postgres_changes", 2).size(), 2u) << way.name;
        EXPECT_EQ(ending_socket.wait("postgres_changes", 2, 300).size(), 1u) << way.name;
    }
}

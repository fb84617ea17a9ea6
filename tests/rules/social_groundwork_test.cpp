// Blocks, notification rows and the mail outbox, through the requests a client can make and as the
// server's background role.
#include <string>
#include <vector>

#include "rest_fixture.h"

namespace vantry::rest::testing {
namespace {

using nlohmann::json;

// Each test starts from empty block, notification and outbox tables and from profiles with no
// prefs, names or usernames, so counts and the blocked-name fallback start from known values.
class SocialGroundwork : public PgTest {
protected:
    void SetUp() override {
        PgTest::SetUp();
        // When the base setup failed or skipped the test, the database may not be usable, so the
        // cleanup is not tried.
        if (HasFatalFailure() || IsSkipped()) return;
        sql("delete from public.blocked_users; delete from public.notifications; delete from app_private.mail_outbox");
        sql("update public.profiles set notification_prefs = '{}', name = null, username = null");
    }

    // Returns the first column of the first row as text; the query must yield at least one row, as
    // count(*) and the ::text checks below do.
    static std::string count(const std::string& query) { return sql(query)[0][0].get<std::string>(); }
    // Runs the query as vantry_worker in its own transaction; set local role lasts only until the
    // commit, so later sql calls run as the connection's own role again.
    static json as_worker(const std::string& query) {
        sql("begin");
        sql("set local role vantry_worker");
        auto rows = sql(query);
        sql("commit");
        return rows;
    }
};

TEST_F(SocialGroundwork, BlockUserRefusesWhatItCannotDoAndChangesNothing) {
    // A well-formed uuid that the test expects no user to own, so block_user must refuse it with
    // 400 rather than fail on its form.
    const std::string unknown = "00000000-0000-4000-8000-0000000000ff";
    struct Case {
        const char* what;
        Principal who;
        json body;
        int status;
    } cases[] = {
        {"signed out", Principal{}, {{"p_target", user_b}}, 401},
        {"no target", Principal{user_a}, {{"p_target", nullptr}}, 400},
        {"oneself", Principal{user_a}, {{"p_target", user_a}}, 400},
        {"unknown user", Principal{user_a}, {{"p_target", unknown}}, 400},
    };
    for (const auto& c : cases) {
        auto r = request(c.who, rpc("block_user", c.body));
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body;
        EXPECT_TRUE(r.json().contains("message")) << c.what << ": " << r.body;
    }
    // None of the four refusals wrote a row.
    EXPECT_EQ(count("select count(*) from public.blocked_users"), "0");
}

TEST_F(SocialGroundwork, ABlockIsSeenOnlyByItsBlockerAndLiftedOnlyByThem) {
    // B gets both a name and a username, so the lookup first shows the name and, once the name is
    // blanked, the username.
    sql("update public.profiles set name = 'Bea', username = 'bea_b' where id = '" + user_b + "'");
    ASSERT_EQ(as_a(rpc("block_user", {{"p_target", user_b}})).status, 204);
    // Blocking the same pair twice still answers 204, and the count shows a single row.
    ASSERT_EQ(as_a(rpc("block_user", {{"p_target", user_b}})).status, 204) << "blocking twice is fine";
    EXPECT_EQ(count("select count(*) from public.blocked_users"), "1");
    // The pair check is called as B then A, the reverse of who blocked whom, and still reports
    // true.
    EXPECT_EQ(count("select app_private.is_blocked_pair('" + user_b + "', '" + user_a + "')::text"), "true");

    auto names = as_a(rpc("blocked_user_names", json::object()));
    ASSERT_EQ(names.status, 200) << names.body;
    EXPECT_EQ(names.json(), json::parse(R"([{"user_id":")" + user_b + R"(","name":"Bea"}])"));
    // A name of only spaces counts as none, so the lookup falls back to the username.
    sql("update public.profiles set name = '  ' where id = '" + user_b + "'");
    EXPECT_EQ(as_a(rpc("blocked_user_names", json::object())).json()[0]["name"], "bea_b");

    // The blocked person neither sees the row nor can lift it; nobody writes rows directly.
    EXPECT_EQ(as_b({"GET", "/blocked_users", form({{"select", "*"}})}).body, "[]");
    EXPECT_EQ(as_b(rpc("blocked_user_names", json::object())).body, "[]");
    // The status of B's delete is not checked; the count below shows the row survived it.
    as_b({"DELETE", "/blocked_users", form({{"blocker_id", "eq." + user_a}})});
    EXPECT_EQ(count("select count(*) from public.blocked_users"), "1");
    auto insert = as_b({"POST", "/blocked_users", "", json{{"blocker_id", user_b}, {"blocked_id", user_a}}.dump()});
    EXPECT_EQ(insert.status, 403) << insert.body;
    EXPECT_EQ(request(Principal{}, {"GET", "/blocked_users", form({{"select", "*"}})}).status, 401);

    // Asking for the deleted rows back lets the reply's length show that A's delete matched
    // exactly one row.
    auto lift = as_a({"DELETE",
                      "/blocked_users",
                      form({{"blocker_id", "eq." + user_a}, {"blocked_id", "eq." + user_b}}),
                      "",
                      {{"prefer", "return=representation"}}});
    EXPECT_EQ(lift.json().size(), 1u) << lift.body;
    EXPECT_EQ(count("select app_private.is_blocked_pair('" + user_a + "', '" + user_b + "')::text"), "false");
}

TEST_F(SocialGroundwork, NotifyUserMakesOneRowPerEventAndHonoursPrefsAndBlocks) {
    // Calls notify_user for A with a fixed title, body and link; an actor of "null" is passed as
    // SQL null, any other value as a quoted id. The result is null when no row was made.
    auto notify = [&](const std::string& kind, const std::string& dedupe, const std::string& actor = "null") {
        return sql("select app_private.notify_user('" + user_a + "', '" + kind + "', 'T', 'B', '/friends', '" + dedupe + "', " +
                   (actor == "null" ? actor : "'" + actor + "'") + ")")[0][0];
    };
    EXPECT_FALSE(notify("friend_request", "friend_request:1").is_null());
    // The same dedupe key a second time makes no row.
    EXPECT_TRUE(notify("friend_request", "friend_request:1").is_null()) << "the same event twice";

    // group_events is set to false and messages to the string "no"; only the former turns its kind
    // off.
    sql("update public.profiles set notification_prefs = '{\"group_events\": false, \"messages\": \"no\"}' where id = '" +
        user_a + "'");
    EXPECT_TRUE(notify("group_event", "group_event:1").is_null()) << "turned off";
    EXPECT_FALSE(notify("message", "message:1").is_null()) << "only exactly false turns a kind off";
    // No pref names this kind, and the test expects a row regardless.
    EXPECT_FALSE(notify("ownership_requested", "ownership:1").is_null()) << "always on";

    // Written by the test's own connection: B blocks A, so a notification to A with B as actor is
    // dropped.
    sql("insert into public.blocked_users values ('" + user_b + "', '" + user_a + "')");
    EXPECT_TRUE(notify("friend_request", "friend_request:2", user_b).is_null()) << "blocked pair";
    // Three rows: the first friend request, the message and the ownership request.
    EXPECT_EQ(count("select count(*) from public.notifications"), "3");

    // The owner reads and marks their rows; nothing else is open to clients.
    auto rows = as_a({"GET", "/notifications", form({{"select", "id,kind,read"}, {"order", "created_at.asc"}})});
    ASSERT_EQ(rows.json().size(), 3u) << rows.body;
    EXPECT_EQ(as_b({"GET", "/notifications", form({{"select", "id"}})}).body, "[]");
    const std::string id = rows.json()[0]["id"];
    auto mark =
        as_a({"PATCH", "/notifications", form({{"id", "eq." + id}}), R"({"read":true})", {{"prefer", "return=representation"}}});
    EXPECT_EQ(mark.json().size(), 1u) << mark.body;
    // Changing any column other than read is refused with 403, as is inserting a row.
    EXPECT_EQ(as_a({"PATCH", "/notifications", form({{"id", "eq." + id}}), R"({"title":"forged"})"}).status, 403);
    EXPECT_EQ(as_a({"POST", "/notifications", "", R"({"kind":"x","title":"forged"})"}).status, 403);
    // B's attempt is not checked directly; the read value below shows it changed nothing.
    as_b({"PATCH", "/notifications", form({{"id", "eq." + id}}), R"({"read":false})"});
    EXPECT_EQ(count("select read::text from public.notifications where id = '" + id + "'"), "true");
    EXPECT_EQ(as_a(rpc("notify_user", {{"p_user", user_a}})).status, 404) << "internal functions are not exposed";
}

TEST_F(SocialGroundwork, QueuedMailHasOneAddressAndIsClaimedOnce) {
    // Each value holds something other than one plain address: empty, a domain without a dot, a
    // list, an injected header, a display name, a space, a semicolon.
    for (const char* bad :
         {"", "a@b", "a@b.test, c@d.test", "a@b.test\r\nBcc: c@d.test", "A <a@b.test>", "a b@c.test", "a@b.test;c@d.test"}) {
        // Bound as a parameter, so the raw text, CR and LF included, reaches the function as
        // written.
        PGresult* r =
            PQexecParams(conn.get(), "select app_private.queue_mail($1, 's', 'b')", 1, nullptr, &bad, nullptr, nullptr, 0);
        EXPECT_EQ(PQresultStatus(r), PGRES_FATAL_ERROR) << "accepted: " << bad;
        PQclear(r);
    }
    // The E'' literal turns \r\n into real CR and LF; the mail is still queued, with both removed
    // from the subject.
    sql("select app_private.queue_mail('help@vantry.test', E'Ticket\\r\\nBcc: x@y.test', 'text')");
    EXPECT_EQ(count("select subject from app_private.mail_outbox"), "TicketBcc: x@y.test");

    // The server's background role claims a row once; a failed send gives it back once its claim lapses.
    auto claim = [&] { return as_worker("select id::text from app_private.claim_mail(10)"); };
    auto first = claim();
    ASSERT_EQ(first.size(), 1u);
    // A row already claimed is not handed out again.
    EXPECT_EQ(claim().size(), 0u);
    as_worker("select app_private.finish_mail(" + first[0][0].get<std::string>() + ", 'timeout')");
    EXPECT_EQ(claim().size(), 0u) << "not at once after a failure";
    // Ageing the claim six minutes makes the failed row claimable again.
    sql("update app_private.mail_outbox set claimed_at = now() - interval '6 minutes'");
    auto again = claim();
    ASSERT_EQ(again.size(), 1u);
    as_worker("select app_private.finish_mail(" + again[0][0].get<std::string>() + ", null)");
    EXPECT_EQ(claim().size(), 0u);
    // attempts counts both claims, and the finish with a null error set sent_at.
    EXPECT_EQ(count("select attempts || ' ' || (sent_at is not null) from app_private.mail_outbox"), "2 true");

    // The role has no table rights of its own, and clients cannot queue mail.
    sql("begin");
    sql("set local role vantry_worker");
    // With no table rights the select fails and aborts the transaction, so the rollback below is
    // sent directly.
    PGresult* r = PQexec(conn.get(), "select * from app_private.mail_outbox");
    EXPECT_EQ(PQresultStatus(r), PGRES_FATAL_ERROR);
    PQclear(r);
    PQclear(PQexec(conn.get(), "rollback"));
    EXPECT_EQ(as_a(rpc("queue_mail", {{"p_to", "x@y.test"}, {"p_subject", "s"}, {"p_body", "b"}})).status, 404);
}

} // namespace
} // namespace vantry::rest::testing

// The notification tables and their writer, the push queue with the sender, the mail outbox drainer
// and the schedule, on the real database. Requests go through the REST layer as the users' own;
// background work goes through a pool of the server's login role, which switches to the worker role.
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "db/pool.h"
#include "mail/mailbox.h"
#include "notify/mail_drainer.h"
#include "notify/push_sender.h"
#include "notify/schedule.h"
#include "notify/web_push.h"
#include "core/base64url.h"
#include "core/crypto.h"
#include "loopback_listener.h"
#include "rest_fixture.h"

namespace vantry::rest::testing {
namespace {

using nlohmann::json;
using namespace std::chrono;

class Notify : public PgTest {
protected:
    void SetUp() override {
        PgTest::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        sql("delete from public.notifications; delete from public.push_subscriptions; delete from public.blocked_users; "
            "delete from app_private.mail_outbox; update public.profiles set notification_prefs = '{}', timezone = null");
    }
    static db::Pool& worker_pool() {
        static db::Pool pool(db::PoolOptions{fresh_db->url("authenticator"), "", 4, 10000, milliseconds(5000)});
        return pool;
    }
    static std::string notify(const std::string& user, const std::string& kind, const std::string& dedupe,
                              const std::string& actor = "") {
        auto r = sql("select app_private.notify_user('" + user + "', '" + kind + "', 'Title " + dedupe + "', 'Body', '/', '" +
                     dedupe + "', " + (actor.empty() ? "null" : "'" + actor + "'") + ")");
        return r.empty() || r[0][0].is_null() ? "" : r[0][0].get<std::string>();
    }
    static int count(const std::string& query) { return std::stoi(sql(query)[0][0].get<std::string>()); }
};

// A subscription as a browser makes one: its own key pair and secret.
struct Browser {
    notify::EcKeyPair keys = notify::generate_ec_key();
    std::string secret = core::random_bytes(16);
    std::string endpoint = "https://push.example.net/send/" + core::random_token(8);
    json row(const std::string& user) const {
        return {{"user_id", user},
                {"endpoint", endpoint},
                {"p256dh", core::base64url_encode(keys.public_key)},
                {"auth", core::base64url_encode(secret)}};
    }
};

Call upsert_subscription(const json& row) {
    return Call{"POST",
                "/push_subscriptions",
                form({{"on_conflict", "endpoint"}}),
                row.dump(),
                {{"prefer", "resolution=merge-duplicates"}}};
}

TEST_F(Notify, PushSubscriptionsBelongToTheirUserAndMoveWithTheEndpoint) {
    Browser browser;
    ASSERT_EQ(as_a(upsert_subscription(browser.row(user_a))).status, 201);
    // Saving again meets the same endpoint: still one row.
    ASSERT_LT(as_a(upsert_subscription(browser.row(user_a))).status, 300);
    EXPECT_EQ(count("select count(*) from push_subscriptions"), 1);

    auto select_all = Call{"GET", "/push_subscriptions", form({{"select", "endpoint,user_id"}})};
    auto own = as_a(select_all);
    EXPECT_EQ(own.json().size(), 1u);
    EXPECT_EQ(as_b(select_all).body, "[]");
    EXPECT_GE(request(Principal{}, select_all).status, 400); // anon has no grant
    // B can neither change nor delete A's row; A's own delete works.
    auto patch = Call{"PATCH",
                      "/push_subscriptions",
                      form({{"endpoint", "eq." + browser.endpoint}}),
                      R"({"auth":"AAAAAAAAAAAAAAAAAAAAAA"})",
                      {{"prefer", "return=representation"}}};
    EXPECT_EQ(as_b(patch).body, "[]");
    auto del = Call{"DELETE",
                    "/push_subscriptions",
                    form({{"endpoint", "eq." + browser.endpoint}}),
                    "",
                    {{"prefer", "return=representation"}}};
    EXPECT_EQ(as_b(del).body, "[]");
    EXPECT_EQ(count("select count(*) from push_subscriptions where user_id = '" + user_a + "'"), 1);
    // A row for someone else, and rows that are not a browser's, are refused.
    Browser other;
    EXPECT_GE(as_a(upsert_subscription(other.row(user_b))).status, 400);
    for (auto bad : {json{{"endpoint", "http://push.example.net/x"}}, json{{"endpoint", "https://" + std::string(2100, 'a')}},
                     json{{"p256dh", "not base64url!"}}, json{{"auth", "short"}}}) {
        auto row = other.row(user_a);
        row.update(bad);
        EXPECT_EQ(as_a(upsert_subscription(row)).status, 400) << bad.dump();
    }

    // The browser signs in as B: the upsert moves the endpoint to B.
    ASSERT_EQ(as_b(upsert_subscription(browser.row(user_b))).status, 201);
    EXPECT_EQ(sql("select user_id::text from push_subscriptions"), json::parse("[[\"" + user_b + "\"]]"));
    EXPECT_EQ(as_b(del).json().size(), 1u);
    EXPECT_EQ(count("select count(*) from push_subscriptions"), 0);
}

TEST_F(Notify, AUserKeepsAtMostTenSubscriptionsTheLeastRecentlySavedGoFirst) {
    std::vector<Browser> browsers(12);
    for (std::size_t i = 0; i < 10; ++i) {
        ASSERT_EQ(as_a(upsert_subscription(browsers[i].row(user_a))).status, 201);
        sql("update push_subscriptions set updated_at = now() - interval '1 hour' * (20 - " + std::to_string(i) +
            ") where endpoint = '" + browsers[i].endpoint + "'");
    }
    ASSERT_EQ(as_b(upsert_subscription(Browser{}.row(user_b))).status, 201);
    // The oldest saves again: it counts as saved now, so the second oldest goes for the eleventh.
    ASSERT_LT(as_a(upsert_subscription(browsers[0].row(user_a))).status, 300);
    ASSERT_EQ(as_a(upsert_subscription(browsers[10].row(user_a))).status, 201);
    ASSERT_EQ(as_a(upsert_subscription(browsers[11].row(user_a))).status, 201);
    std::set<std::string> kept;
    for (const auto& row : sql("select endpoint from push_subscriptions where user_id = '" + user_a + "'")) kept.insert(row[0]);
    std::set<std::string> want;
    for (std::size_t i : {0, 3, 4, 5, 6, 7, 8, 9, 10, 11}) want.insert(browsers[i].endpoint);
    EXPECT_EQ(kept, want);
    EXPECT_EQ(count("select count(*) from push_subscriptions where user_id = '" + user_b + "'"), 1) << "another user's stay";
    // A batch of many in one request keeps ten as well.
    json batch = json::array();
    for (int i = 0; i < 15; ++i) batch.push_back(Browser{}.row(user_a));
    ASSERT_EQ(as_a(upsert_subscription(batch)).status, 201);
    EXPECT_EQ(count("select count(*) from push_subscriptions where user_id = '" + user_a + "'"), 10);
}

TEST_F(Notify, NotificationsAreReadAndMarkedReadByTheirUserOnly) {
    auto id = notify(user_a, "friend_request", "friend_request:1");
    ASSERT_FALSE(id.empty());
    auto list = Call{"GET", "/notifications", form({{"select", "*"}, {"order", "created_at.desc"}, {"limit", "30"}})};
    auto mine = as_a(list);
    ASSERT_EQ(mine.json().size(), 1u);
    EXPECT_EQ(mine.json()[0]["read"], false);
    EXPECT_EQ(as_b(list).body, "[]");

    auto mark = [&](const std::string& body) {
        return Call{"PATCH", "/notifications", form({{"id", "eq." + id}}), body, {{"prefer", "return=representation"}}};
    };
    EXPECT_EQ(as_b(mark(R"({"read":true})")).body, "[]");
    EXPECT_GE(as_a(mark(R"({"title":"forged"})")).status, 400); // only read may change
    EXPECT_EQ(as_a(mark(R"({"read":true})")).json()[0]["read"], true);
    EXPECT_GE(as_a({"POST", "/notifications", "", json{{"kind", "x"}, {"title", "forged"}}.dump()}).status, 400);
    EXPECT_GE(as_a({"DELETE", "/notifications", form({{"id", "eq." + id}})}).status, 400);
    EXPECT_EQ(count("select count(*) from notifications where title = 'Title friend_request:1'"), 1);
}

TEST_F(Notify, NotifyUserHonoursPreferencesDedupeKeysAndBlocks) {
    sql("update profiles set notification_prefs = '{\"group_events\": false, \"messages\": \"off\"}' where id = '" + user_a +
        "'");
    struct Case {
        std::string kind, dedupe;
        bool made;
    };
    for (const auto& c : std::vector<Case>{{"group_event", "g:1", false},    // switched off
                                           {"message", "m:1", true},         // only exactly false counts
                                           {"daily_quote", "q:1", true},     // missing: on
                                           {"friend_request", "f:1", true}}) // always on
        EXPECT_EQ(!notify(user_a, c.kind, c.dedupe).empty(), c.made) << c.kind;
    EXPECT_TRUE(notify(user_a, "message", "m:1").empty()); // the same event again
    EXPECT_EQ(count("select count(*) from notifications where user_id = '" + user_a + "'"), 3);

    sql("insert into blocked_users (blocker_id, blocked_id) values ('" + user_a + "', '" + user_b + "')");
    EXPECT_TRUE(notify(user_a, "friend_request", "f:2", user_b).empty());
    EXPECT_TRUE(notify(user_b, "friend_accepted", "f:3", user_a).empty()); // either way
    EXPECT_FALSE(notify(user_b, "friend_accepted", "f:4").empty());        // no actor named
}

// The poster stands in for the push services; it decrypts nothing (the end-to-end stage does).
struct Poster {
    std::mutex mutex;
    std::vector<notify::PushRequest> seen;
    std::map<std::string, long> status_of; // by endpoint, default 201
    notify::PushReply operator()(const notify::PushRequest& r) {
        std::lock_guard lock(mutex);
        seen.push_back(r);
        auto it = status_of.find(r.endpoint);
        return {it == status_of.end() ? 201 : it->second, ""};
    }
};

TEST_F(Notify, EachRowIsPushedOnceToEachSubscriptionAndGoneOnesAreRemoved) {
    Browser one, two, gone, down, of_b;
    for (auto* b : {&one, &two, &gone, &down}) ASSERT_EQ(as_a(upsert_subscription(b->row(user_a))).status, 201);
    ASSERT_EQ(as_b(upsert_subscription(of_b.row(user_b))).status, 201);
    Poster poster;
    poster.status_of = {{gone.endpoint, 410}, {down.endpoint, 503}};
    notify::PushSettings settings;
    settings.vapid = notify::generate_ec_key();
    settings.subject = "mailto:ops@example.com";
    auto post = [&poster](const notify::PushRequest& r) { return poster(r); };

    for (int i = 0; i < 5; ++i) notify(user_a, "friend_request", "friend_request:" + std::to_string(i));
    EXPECT_EQ(count("select count(*) from app_private.push_deliveries"), 20);

    // Two senders at once, as two server processes: between them every delivery goes out once.
    std::atomic<int> claimed{0};
    std::vector<std::thread> senders;
    for (int s = 0; s < 2; ++s)
        senders.emplace_back([&] {
            for (;;) {
                auto run = notify::send_pushes(worker_pool(), settings, post, 3);
                EXPECT_EQ(run.error, "");
                if (run.claimed == 0) break;
                claimed += run.claimed;
            }
        });
    for (auto& t : senders) t.join();
    std::map<std::string, int> per_endpoint;
    for (const auto& r : poster.seen) per_endpoint[r.endpoint]++;
    EXPECT_EQ(per_endpoint[one.endpoint], 5);
    EXPECT_EQ(per_endpoint[two.endpoint], 5);
    EXPECT_EQ(per_endpoint[down.endpoint], 5);
    // Its first 410 removed it with its other deliveries; the other sender may have claimed one of them
    // just before, and sends that one too.
    EXPECT_GE(per_endpoint[gone.endpoint], 1);
    EXPECT_LE(per_endpoint[gone.endpoint], 2);
    EXPECT_EQ(per_endpoint.count(of_b.endpoint), 0u);
    EXPECT_EQ(count("select count(*) from push_subscriptions where endpoint = '" + gone.endpoint + "'"), 0);
    // The failed ones wait for their claim to lapse, with the reason kept.
    EXPECT_EQ(sql("select count(*), min(attempts), min(last_error) from app_private.push_deliveries"),
              json::parse(R"([["5","1","push service answered 503"]])"));
    EXPECT_EQ(notify::send_pushes(worker_pool(), settings, post).claimed, 0);
    sql("update app_private.push_deliveries set claimed_at = now() - interval '6 minutes'");
    poster.status_of.clear();
    EXPECT_EQ(notify::send_pushes(worker_pool(), settings, post).sent, 5);
    EXPECT_EQ(count("select count(*) from app_private.push_deliveries"), 0);

    for (const auto& r : poster.seen) {
        EXPECT_EQ(r.authorization.rfind("vapid t=", 0), 0u);
        EXPECT_EQ(r.ttl_s, 86400);
    }
}

// Only the push service's 404 or 410 removes a subscription: a title too long for one record is
// shortened and sent, and a subscription whose keys no message can be encrypted for stays, as do
// ones at loopback hosts, which the real sender refuses without connecting.
TEST_F(Notify, AFailureOfOurOwnRemovesNoSubscription) {
    notify::testing::LoopbackListener listener(AF_INET, "127.0.0.1");
    ASSERT_GE(listener.fd, 0);
    auto port = std::to_string(listener.port);

    Browser fine, off_curve, loopback, encoded;
    off_curve.keys.public_key = std::string(1, '\x04') + std::string(64, '\x01');
    loopback.endpoint = "https://127.1:" + port + "/push/" + core::random_token(8);
    encoded.endpoint = "https://local%68ost:" + port + "/push/" + core::random_token(8);
    for (auto* b : {&fine, &off_curve, &loopback, &encoded}) ASSERT_EQ(as_a(upsert_subscription(b->row(user_a))).status, 201);
    Poster poster;
    notify::PushSettings settings;
    settings.vapid = notify::generate_ec_key();
    settings.subject = "mailto:ops@example.com";
    auto post = [&](const notify::PushRequest& r) {
        return r.endpoint == fine.endpoint ? poster(r) : notify::post_push(r, settings);
    };
    sql("select app_private.notify_user('" + user_a + "', 'message', repeat('Long name ✓ ', 500), 'Hello', '/', 'message:long')");
    auto run = notify::send_pushes(worker_pool(), settings, post);
    EXPECT_EQ(run.error, "");
    EXPECT_EQ(run.claimed, 4);
    EXPECT_EQ(run.sent, 1);
    EXPECT_EQ(run.gone, 0);
    ASSERT_EQ(poster.seen.size(), 1u);
    EXPECT_EQ(poster.seen[0].endpoint, fine.endpoint);
    EXPECT_LE(poster.seen[0].body.size(), 4096u);
    EXPECT_EQ(count("select count(*) from push_subscriptions"), 4);
    EXPECT_EQ(sql("select s.endpoint, d.last_error from app_private.push_deliveries d join push_subscriptions s on s.id = "
                  "d.subscription_id "
                  "order by s.endpoint collate \"C\""),
              json::array({json::array({loopback.endpoint, "the push service is at a private address"}),
                           json::array({encoded.endpoint, "the push service's host is not a plain name or address"}),
                           json::array({off_curve.endpoint, "the message could not be encrypted for this subscription"})}));
    EXPECT_EQ(listener.connections(), 0);
}

TEST_F(Notify, TheWorkerRoleRunsOnlyItsFunctions) {
    auto lease = worker_pool().acquire();
    ASSERT_TRUE(lease);
    auto c = lease.get();
    db::exec(c, "begin");
    db::exec(c, "set local role vantry_worker");
    for (const char* q : {"select count(*) from public.notifications", "select count(*) from app_private.mail_outbox",
                          "select count(*) from public.push_subscriptions",
                          "select app_private.notify_user(gen_random_uuid(), 'x', 'x', 'x', '/', 'x')"}) {
        auto r = db::exec(c, "savepoint s");
        r = db::exec(c, q);
        EXPECT_FALSE(r.ok()) << q;
        db::exec(c, "rollback to savepoint s");
    }
    db::exec(c, "rollback");
    // Clients can run none of them.
    for (const char* f : {"claim_pushes", "claim_mail", "run_schedule"})
        EXPECT_EQ(as_a({"POST", "/rpc/" + std::string(f), "", "{}"}).status / 100, 4) << f;
}

class FlakyMailer : public mail::Mailer {
public:
    bool send(const mail::Mail& m) override {
        std::lock_guard lock(mutex);
        tried.push_back(m.to);
        return m.to.find("refused") == std::string::npos;
    }
    std::mutex mutex;
    std::vector<std::string> tried;
};

TEST_F(Notify, TheOutboxDrainerSendsEachMailOnceAndRecordsFailures) {
    sql("select app_private.queue_mail('ok-' || i || '@example.com', 'Subject ' || i, 'Body ' || i) from generate_series(1, 12) "
        "i");
    sql("select app_private.queue_mail('refused@example.com', 'No', 'No')");
    FlakyMailer mailer;
    std::vector<std::thread> drainers;
    for (int s = 0; s < 2; ++s)
        drainers.emplace_back([&] {
            while (notify::drain_mail(worker_pool(), mailer, 2).claimed > 0) {}
        });
    for (auto& t : drainers) t.join();
    // The refused one is free again each time its claim lapses, until its five attempts are used up.
    for (int lapse = 0; lapse < 5; ++lapse) {
        sql("update app_private.mail_outbox set claimed_at = now() - interval '6 minutes' where sent_at is null");
        notify::drain_mail(worker_pool(), mailer, 2);
    }
    // Each mail handed on once; the refused one five times, with the reason kept.
    std::map<std::string, int> tries;
    for (const auto& to : mailer.tried) tries[to]++;
    EXPECT_EQ(tries.size(), 13u);
    for (const auto& [to, n] : tries) EXPECT_EQ(n, to == "refused@example.com" ? 5 : 1) << to;
    EXPECT_EQ(count("select count(*) from app_private.mail_outbox where sent_at is not null and attempts = 1"), 12);
    EXPECT_EQ(sql("select attempts, last_error from app_private.mail_outbox where sent_at is null"),
              json::parse(R"([["5","the mail could not be handed on"]])"));
    EXPECT_EQ(notify::drain_mail(worker_pool(), mailer).claimed, 0);

    mail::Mailbox box; // in memory: what the local mailbox keeps
    sql("select app_private.queue_mail('box@example.com', 'Hello', 'Line one\nLine two')");
    // A mail with an HTML part and a link, as the group invite queues it, keeps both on the way.
    sql("select app_private.queue_mail('box2@example.com', 'Join', 'Text', '<p>Join</p>', 'https://vantry.example/?join=1')");
    EXPECT_EQ(notify::drain_mail(worker_pool(), box).sent, 2);
    http::Request list;
    list.method = "GET";
    list.path = "/messages";
    list.remote_address = "127.0.0.1";
    auto kept = json::parse(box.handle(list).body);
    ASSERT_EQ(kept.size(), 2u);
    std::map<std::string, json> by_address;
    for (const auto& m : kept) by_address[m["to"]] = m;
    EXPECT_EQ(by_address["box@example.com"]["text"], "Line one\nLine two");
    EXPECT_EQ(by_address["box@example.com"]["html"], "");
    EXPECT_EQ(by_address["box2@example.com"]["html"], "<p>Join</p>");
    EXPECT_EQ(by_address["box2@example.com"]["link"], "https://vantry.example/?join=1");
}

system_clock::time_point at(const std::string& utc) {
    std::tm tm{};
    strptime(utc.c_str(), "%Y-%m-%dT%H:%M", &tm);
    return system_clock::from_time_t(timegm(&tm));
}

TEST_F(Notify, TheScheduleFollowsEachUsersClockAcrossClockChanges) {
    // Three users in three zones, each with the quote at 02:00, which New York skips on 8 March 2026.
    auto c_user = sql("insert into auth.users (email) values ('c@example.test') returning id::text")[0][0].get<std::string>();
    sql("update profiles set timezone = 'America/New_York', notification_prefs = '{\"daily_quote_hour\": 2}' where id = '" +
        user_a + "'");
    sql("update profiles set timezone = 'Asia/Kolkata', notification_prefs = '{\"daily_quote_hour\": 2, "
        "\"daily_quote_frequency\": \"weekdays\"}' where id = '" +
        user_b + "'");
    sql("update profiles set timezone = 'Not/AZone', notification_prefs = '{\"daily_quote_hour\": 2, \"daily_quote_frequency\": "
        "\"weekly\"}' where id = '" +
        c_user + "'");
    sql("insert into tasks (id, user_id, name, completed_dates) values (gen_random_uuid(), '" + c_user +
        "', 'Run', '{2026-03-01,2026-03-02,2026-03-05,2026-03-08,2026-03-09}')");

    // When each row first appeared, by user and dedupe key, running the schedule every half hour.
    std::map<std::string, std::string> first_seen;
    auto run = [&](system_clock::time_point from, system_clock::time_point to) {
        for (auto t = from; t <= to; t += minutes(30)) {
            ASSERT_TRUE(notify::run_schedule(worker_pool(), t));
            for (const auto& r : sql("select user_id::text || ' ' || dedupe_key from notifications"))
                first_seen.emplace(r[0].get<std::string>(), notify::utc_timestamp(t).substr(0, 16));
        }
    };
    run(at("2026-03-07T00:00"), at("2026-03-09T12:00"));
    std::map<std::string, std::string> expected{
        // New York: 02:00 EST; on the 8th 02:00 does not exist, so 03:00 EDT; then 02:00 EDT.
        {user_a + " daily_quote:2026-03-07", "2026-03-07T07:00"},
        {user_a + " daily_quote:2026-03-08", "2026-03-08T07:00"},
        {user_a + " weekly_recap:2026-03-08", "2026-03-08T22:00"},
        {user_a + " daily_quote:2026-03-09", "2026-03-09T06:00"},
        // Kolkata, weekdays: Monday's 02:00 is Sunday 20:30 UTC; the recap at 18:00 IST.
        {user_b + " weekly_recap:2026-03-08", "2026-03-08T12:30"},
        {user_b + " daily_quote:2026-03-09", "2026-03-08T20:30"},
        // An unknown zone counts as UTC; weekly means Sundays.
        {c_user + " daily_quote:2026-03-08", "2026-03-08T02:00"},
        {c_user + " weekly_recap:2026-03-08", "2026-03-08T18:00"},
    };
    EXPECT_EQ(first_seen, expected);
    EXPECT_EQ(sql("select title, body from notifications where user_id = '" + c_user + "' and kind = 'weekly_recap'"),
              json::parse(R"([["Your week", "You checked off 3 tasks this week."]])"));
    // The quote is the front end's quoteOfTheDay for the local date key.
    EXPECT_EQ(sql("select distinct body from notifications where dedupe_key = 'daily_quote:2026-03-09'"),
              json::parse(R"([["Consistency is the quietest kind of confidence."]])"));
    EXPECT_EQ(
        sql("select app_private.quote_of_the_day(k) from unnest(array['2026-03-08', '2026-12-16']) k"),
        json::parse(
            R"([["The list is not the point. Who it makes you is."], ["The day is easier once the list stops living in your head."]])"));

    // New York's 01:00 comes twice on 1 November: one quote. A switched-off kind makes none.
    sql("update profiles set notification_prefs = '{\"daily_quote_hour\": 1, \"weekly_recap\": false}' where id = '" + user_a +
        "'");
    sql("update profiles set notification_prefs = '{\"daily_quote\": false}' where id = '" + c_user + "'");
    run(at("2026-10-31T12:00"), at("2026-11-01T23:50"));
    EXPECT_EQ(count("select count(*) from notifications where user_id = '" + user_a + "' and dedupe_key like '%2026-11-01'"), 1);
    auto when = first_seen[user_a + " daily_quote:2026-11-01"];
    EXPECT_TRUE(when == "2026-11-01T05:00" || when == "2026-11-01T06:00") << when;
    EXPECT_EQ(count("select count(*) from notifications where user_id = '" + c_user + "' and dedupe_key like '%2026-11-01'"), 1)
        << "the recap only";
}

} // namespace
} // namespace vantry::rest::testing

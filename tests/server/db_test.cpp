// Against the real PostgreSQL of the test run: the migration runner and the request transaction
// (role switch, claims, session check, commit or roll back), the authenticator, plus the roles' limits
// and auth.aal_ok().
#include <algorithm>
#include <gtest/gtest.h>

#include <boost/asio.hpp>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>

#include "core/authenticator.h"
#include "core/base64url.h"
#include "core/jwt.h"
#include "db/migrate.h"
#include "db/pool.h"
#include "db/request_tx.h"
#include "database.h"
#include "http/errors.h"
#include "temp_dir.h"

using namespace vantry;
namespace fs = std::filesystem;

namespace {

// A database of its own for each test, dropped afterwards.
class DbTest : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_PG();
        // Each test gets its own new database, and the admin connection opens on it with the
        // default user of url().
        ASSERT_NO_THROW(fresh = std::make_unique<pgtest::FreshDatabase>("vantry_srv"));
        name = fresh->name();
        admin = pgtest::Conn(db::connect_or_throw(url()));
    }
    void TearDown() override {
        // The pool and the admin connection close before the database is dropped, because
        // PostgreSQL refuses to drop a database that still has sessions connected to it.
        pool.reset();
        admin.reset();
        fresh.reset();
    }
    std::string url(const std::string& user = "") const { return fresh->url(user); }
    // Runs on the admin connection and marks the test failed on an error, without stopping it. It
    // returns the first cell, or "" when there are no rows.
    std::string one(const std::string& sql, const std::vector<std::optional<std::string>>& p = {}) {
        auto r = db::exec(admin.get(), sql, p);
        EXPECT_TRUE(r.ok()) << r.error();
        return r.rows() ? r.get(0, 0) : "";
    }
    void migrate_all() { db::migrate(admin.get(), VANTRY_DEFAULT_SQL_DIR); }
    // Logs in as the authenticator role with room for two connections. A timeout of 200 ms here is
    // what cuts off the sleeping statement in StatementsAreCutOffAtTheTimeout. A new call replaces
    // and closes any earlier pool.
    db::Pool& authenticator_pool(long timeout_ms = 10000) {
        pool =
            std::make_unique<db::Pool>(db::PoolOptions{url("authenticator"), "", 2, timeout_ms, std::chrono::milliseconds(2000)});
        return *pool;
    }
    // A user with an open session; returns {user id, session id}.
    std::pair<std::string, std::string> user_with_session() {
        // The static counter goes on rising across tests, so each email is unique even within one
        // test.
        auto uid =
            one("insert into auth.users (email) values ($1) returning id", {"u" + std::to_string(counter++) + "@example.com"});
        auto sid = one("insert into auth.sessions (user_id) values ($1::uuid) returning id", {uid});
        return {uid, sid};
    }
    // The claims copy the typed fields, so both SQL-side helpers such as auth.jwt() and the C++
    // checks see the same identity.
    static core::Principal user_identity(const std::string& uid, const std::string& sid, const std::string& aal = "aal1") {
        core::Principal id;
        id.role = "authenticated";
        id.user_id = uid;
        id.session_id = sid;
        id.aal = aal;
        id.claims = {{"sub", uid}, {"role", "authenticated"}, {"session_id", sid}, {"aal", aal}};
        return id;
    }
    static core::Principal anon_identity() {
        core::Principal id;
        id.role = "anon";
        id.claims = {{"role", "anon"}};
        return id;
    }

    static inline int counter = 0;
    std::unique_ptr<pgtest::FreshDatabase> fresh;
    std::string name;
    pgtest::Conn admin;
    std::unique_ptr<db::Pool> pool;
};

// Puts the first cell inside quotes as a JSON string without escaping, so it suits only plain test
// values. A failed statement becomes a 500 that carries its SQLSTATE.
http::Response reply_with(PGconn* c, const std::string& sql, int status = 200) {
    auto r = db::exec(c, sql);
    if (!r.ok()) return http::json_error(500, r.sqlstate(), r.error());
    return http::json_reply(status, "\"" + (r.rows() ? r.get(0, 0) : std::string()) + "\"");
}

} // namespace

TEST_F(DbTest, MigrationsApplyOnceInNameOrderAndAreRecorded) {
    // The first run must apply at least the two earliest files in sorted order. The second run
    // must apply none and report the same list as skipped.
    auto first = db::migrate(admin.get(), VANTRY_DEFAULT_SQL_DIR);
    ASSERT_GE(first.applied.size(), 2u);
    EXPECT_EQ(first.applied[0], "0001_roles_and_auth.sql");
    EXPECT_TRUE(std::is_sorted(first.applied.begin(), first.applied.end()));
    auto second = db::migrate(admin.get(), VANTRY_DEFAULT_SQL_DIR);
    EXPECT_TRUE(second.applied.empty());
    EXPECT_EQ(second.skipped, first.applied);
    EXPECT_EQ(one("select count(*) from vantry_meta.migrations"), std::to_string(first.applied.size()));
    EXPECT_EQ(one("select has_schema_privilege('anon', 'vantry_meta', 'usage')"), "f");
}

TEST_F(DbTest, AFailingMigrationIsRolledBackAndStopsTheRun) {
    testsupport::TempDir tmp("vantry-mig");
    const auto& dir = tmp.path();
    std::ofstream(dir / "0001_ok.sql") << "create table public.first_one (x int);";
    // The failing file first creates a table, so finding no half_done later shows the file ran in
    // its own transaction and was rolled back whole. Finding no later table shows the run stopped
    // there.
    std::ofstream(dir / "0002_bad.sql") << "create table public.half_done (x int);\nselect no_such_function();";
    std::ofstream(dir / "0003_later.sql") << "create table public.later (x int);";
    std::ofstream(dir / "notes.txt") << "not a migration";
    try {
        db::migrate(admin.get(), dir.string());
        FAIL() << "the broken file must stop the run";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("0002_bad.sql"), std::string::npos) << e.what();
    }
    EXPECT_EQ(one("select string_agg(name, ',') from vantry_meta.migrations"), "0001_ok.sql");
    EXPECT_EQ(one("select count(*) from pg_tables where tablename in ('half_done', 'later')"), "0");
}

TEST_F(DbTest, AnAppliedMigrationWhoseTextChangedStopsTheRun) {
    testsupport::TempDir tmp("vantry-mig");
    const auto& dir = tmp.path();
    std::ofstream(dir / "0001_ok.sql") << "create table public.first_one (x int);";
    db::migrate(admin.get(), dir.string());
    // Opening the ofstream truncates the file, so the recorded migration now has different text
    // under the same name.
    std::ofstream(dir / "0001_ok.sql") << "create table public.first_one (x int, y int);";
    std::ofstream(dir / "0002_next.sql") << "create table public.next_one (x int);";
    try {
        db::migrate(admin.get(), dir.string());
        FAIL() << "the edited file must stop the run";
    } catch (const std::runtime_error& e) {
        std::string what = e.what();
        EXPECT_NE(what.find("0001_ok.sql"), std::string::npos) << what;
        EXPECT_NE(what.find("changed after it was applied"), std::string::npos) << what;
    }
    EXPECT_EQ(one("select string_agg(name, ',') from vantry_meta.migrations"), "0001_ok.sql");
    EXPECT_EQ(one("select count(*) from pg_tables where tablename = 'next_one'"), "0");
}

TEST_F(DbTest, ALaterMigrationPutsItsOwnTableOnTheChangeFeed) {
    testsupport::TempDir tmp("vantry-mig");
    const auto& dir = tmp.path();
    // All default migrations are copied first so that the 9000 file sorts last and runs after
    // realtime.enable exists.
    for (const auto& e : fs::directory_iterator(VANTRY_DEFAULT_SQL_DIR)) fs::copy_file(e.path(), dir / e.path().filename());
    std::ofstream(dir / "9000_later_feature.sql") << R"(
        create table public.later_members (
          group_id uuid not null, member uuid not null, primary key (group_id, member));
        select realtime.enable('public.later_members');)";
    db::migrate(admin.get(), dir.string());
    EXPECT_EQ(one("select count(*) from pg_trigger where tgrelid = 'public.later_members'::regclass "
                  "and tgname = 'vantry_realtime_capture'"),
              "1");
    // Changes are logged only for tables some feed listens to.
    one("insert into realtime.listeners (schema_name, table_name, instance) values ('public', 'later_members', "
        "gen_random_uuid()) "
        "returning 1");
    // The listener row is inserted first, so this insert must produce exactly one logged change.
    one("insert into public.later_members values (gen_random_uuid(), gen_random_uuid()) returning 1");
    EXPECT_EQ(one("select count(*) from realtime.changes where table_name = 'later_members'"), "1");
    EXPECT_EQ(one("select array_to_string(realtime.key_columns('public.later_members'), ',')"), "group_id,member");
}

// Every instance rereads its schema cache on these announcements: each transaction that changes the
// schema makes one (alike notices of one transaction arrive once), a session's temporary tables none,
// and a migration run that applied files ends with one more.
TEST_F(DbTest, SchemaChangesAreAnnouncedAndTemporaryTablesAreNot) {
    migrate_all();
    pgtest::Conn listener_conn(db::connect_or_throw(url("authenticator")));
    PGconn* listener = listener_conn.get();
    ASSERT_TRUE(db::exec(listener, "listen vantry_schema").ok());
    // The throwaway query makes a round trip that pulls any pending notifications off the socket.
    // PQnotifies then drains them one at a time, and the payload text ends up in extra.
    auto heard = [&] {
        std::vector<std::string> notes;
        PQclear(PQexec(listener, "select 1")); // takes in what arrived meanwhile
        PQconsumeInput(listener);
        while (PGnotify* n = PQnotifies(listener)) {
            notes.emplace_back(n->extra);
            PQfreemem(n);
        }
        return notes;
    };
    struct Case {
        const char* what;
        const char* sql;
        std::vector<std::string> notes;
    } cases[] = {
        {"a new table", "create table public.probe_a (id int primary key)", {"ddl"}},
        {"a new column", "alter table public.probe_a add column note text", {"ddl"}},
        {"a replaced function", "create or replace function public.probe_f() returns int language sql as 'select 1'", {"ddl"}},
        {"a dropped table", "drop table public.probe_a", {"ddl"}},
        {"a temporary table", "create temporary table probe_t (id int)", {}},
        {"a dropped temporary table", "drop table probe_t", {}},
        {"rows only", "insert into auth.users (email) values ('probe@example.com')", {}},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(db::exec(admin.get(), c.sql).ok()) << c.what;
        EXPECT_EQ(heard(), c.notes) << c.what;
    }
    // This run finds nothing new, so it should send no "migrations" note.
    db::migrate(admin.get(), VANTRY_DEFAULT_SQL_DIR); // nothing to apply: no closing announcement
    auto idle = heard();
    EXPECT_EQ(std::count(idle.begin(), idle.end(), "migrations"), 0);
    testsupport::TempDir tmp("vantry-mig");
    const auto& dir = tmp.path();
    for (const auto& e : fs::directory_iterator(VANTRY_DEFAULT_SQL_DIR)) fs::copy_file(e.path(), dir / e.path().filename());
    std::ofstream(dir / "9000_probe.sql") << "create table public.probe_m (id int primary key);";
    db::migrate(admin.get(), dir.string());
    auto applied = heard();
    ASSERT_FALSE(applied.empty());
    EXPECT_EQ(applied.back(), "migrations");
    // Only the last note may be the closing "migrations"; every note before it must be "ddl".
    EXPECT_EQ(std::count(applied.begin(), applied.end(), "ddl"), static_cast<long>(applied.size()) - 1);
}

TEST_F(DbTest, RequestTransactionRunsAsTheCallersRoleWithItsClaims) {
    migrate_all();
    auto [uid, sid] = user_with_session();
    auto& p = authenticator_pool();
    // Anonymous callers run as role anon with no uid, so coalesce shows "-" in place of the null.
    auto anon = db::run_in_request_tx(p, anon_identity(), [](PGconn* c) {
        return reply_with(c, "select current_user || ',' || auth.role() || ',' || coalesce(auth.uid()::text, '-')");
    });
    EXPECT_EQ(anon.body, "\"anon,anon,-\"");
    auto user = db::run_in_request_tx(p, user_identity(uid, sid), [](PGconn* c) {
        return reply_with(c, "select current_user || ',' || auth.uid() || ',' || (auth.jwt()->>'aal')");
    });
    EXPECT_EQ(user.body, "\"authenticated," + uid + ",aal1\"");
    // Nothing leaks into the next request on the same connection.
    auto lease = p.acquire();
    // After the transaction the connection must be back to the login role. The claims setting must
    // be missing or empty, which coalesce turns into "".
    EXPECT_EQ(db::exec(lease.get(), "select current_user || ',' || coalesce(current_setting('request.jwt.claims', true), '')")
                  .get(0, 0),
              "authenticator,");
}

TEST_F(DbTest, RequestTransactionCommitsBelow400AndRollsBackOtherwise) {
    migrate_all();
    one("create table public.probe (x text)");
    one("grant insert, select on public.probe to anon");
    auto& p = authenticator_pool();
    auto insert = [&](const std::string& x, int status) {
        return db::run_in_request_tx(p, anon_identity(), [&](PGconn* c) {
            return reply_with(c, "insert into public.probe values ('" + x + "') returning x", status);
        });
    };
    // Statuses below 400 commit and 400 or above roll back. A handler that throws is answered with
    // 500, and its insert is rolled back as well.
    EXPECT_EQ(insert("kept", 201).status, 201);
    EXPECT_EQ(insert("refused", 409).status, 409);
    auto thrown = db::run_in_request_tx(p, anon_identity(), [](PGconn* c) -> http::Response {
        db::exec(c, "insert into public.probe values ('thrown')");
        throw std::runtime_error("handler bug");
    });
    EXPECT_EQ(thrown.status, 500);
    EXPECT_EQ(one("select string_agg(x, ',') from public.probe"), "kept");
}

TEST_F(DbTest, AnEndedSessionOrAnUnknownRoleNeverReachesTheBody) {
    migrate_all();
    auto [uid, sid] = user_with_session();
    // The session is revoked before any request is made, so the first case meets an ended session.
    one("update auth.sessions set revoked_at = now() where id = $1::uuid", {sid});
    auto& p = authenticator_pool();
    bool ran = false;
    auto body = [&](PGconn*) {
        ran = true;
        return http::json_reply(200, "{}");
    };
    auto ended = db::run_in_request_tx(p, user_identity(uid, sid), body);
    EXPECT_EQ(ended.status, 401);
    auto [uid2, sid2] = user_with_session();
    // A real open session paired with a different user id must be refused.
    auto swapped = db::run_in_request_tx(p, user_identity(uid2, sid), body);
    EXPECT_EQ(swapped.status, 401) << "a session belongs to one user";
    auto bad = user_identity(uid2, "not-a-uuid");
    EXPECT_EQ(db::run_in_request_tx(p, bad, body).status, 401);
    auto other = anon_identity();
    other.role = "postgres";
    // A role outside anon and authenticated is refused like a bad session, again before the body
    // runs.
    EXPECT_EQ(db::run_in_request_tx(p, other, body).status, 401);
    EXPECT_FALSE(ran);
}

TEST_F(DbTest, TheLoginRoleCanOnlyBecomeAnonOrAuthenticated) {
    migrate_all();
    auto& p = authenticator_pool();
    auto lease = p.acquire();
    // None of these powerful roles may be taken on from the authenticator login.
    for (const char* role : {"postgres", "pg_read_all_data", "pg_write_server_files"})
        EXPECT_FALSE(db::exec(lease.get(), std::string("set role ") + role).ok()) << role;
    EXPECT_TRUE(db::exec(lease.get(), "set role anon").ok());
    EXPECT_FALSE(db::exec(lease.get(), "select count(*) from auth.sessions").ok()) << "anon sees no auth tables";
}

TEST_F(DbTest, StatementsAreCutOffAtTheTimeout) {
    migrate_all();
    auto& p = authenticator_pool(200);
    auto r = db::run_in_request_tx(p, anon_identity(), [](PGconn* c) { return reply_with(c, "select pg_sleep(3)::text"); });
    EXPECT_EQ(r.status, 500);
    // 57014 is PostgreSQL's SQLSTATE for a statement cancelled by the statement timeout.
    EXPECT_NE(r.body.find("57014"), std::string::npos) << r.body;
}

TEST_F(DbTest, OneCallerHoldsItsShareOfThePoolThenWaitsInLineThenIsRefusedWhileOthersGetConnections) {
    migrate_all();
    auto [uid, sid] = user_with_session();
    auto who = user_identity(uid, sid);
    // Three connections in all, with at most one per caller key. This lets one caller be held up
    // while others still get connections.
    db::PoolOptions options{url("authenticator"), "", 3, 10000, std::chrono::milliseconds(5000)};
    options.per_caller = 1;
    db::Pool p(options);
    auto held = p.acquire(who.caller_key());
    ASSERT_TRUE(held);
    // Its next request waits in line (on a thread of its own) until the held one is back.
    auto in_line = std::async(std::launch::async, [&] {
        db::AcquireRefusal why = db::AcquireRefusal::none;
        return p.acquire(who.caller_key(), &why) && why == db::AcquireRefusal::none;
    });
    // Still waiting after 300 ms shows the second acquire is blocked, not refused.
    ASSERT_EQ(in_line.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    // With its line full, the next is refused at once, as 429 for a request; the quick path takes none.
    db::AcquireRefusal why = db::AcquireRefusal::none;
    EXPECT_FALSE(p.acquire(who.caller_key(), &why));
    EXPECT_EQ(why, db::AcquireRefusal::caller_busy);
    EXPECT_FALSE(p.try_acquire(who.caller_key()));
    auto refused = db::run_in_request_tx(p, who, [](PGconn* c) { return reply_with(c, "select 'ran'"); });
    EXPECT_EQ(refused.status, 429);
    EXPECT_NE(refused.body.find("\"too_many_requests\""), std::string::npos) << refused.body;
    // Another caller, and work of no caller, get connections at once meanwhile.
    auto other = anon_identity();
    // A different client address gives a different caller key, so the per-caller limit does not
    // apply to it.
    other.client = "127.0.0.9";
    auto ran = db::run_in_request_tx(p, other, [](PGconn* c) { return reply_with(c, "select 'ran'"); });
    EXPECT_EQ(ran.status, 200) << ran.body;
    EXPECT_TRUE(p.try_acquire(other.caller_key())); // the connection it left idle
    // Acquiring with no key counts against no caller's share.
    EXPECT_TRUE(p.acquire());
    // Releasing the held lease lets the waiting acquire go through.
    held = db::Lease{};
    EXPECT_TRUE(in_line.get());
    // Its share back, the caller's requests run again.
    auto again = db::run_in_request_tx(p, who, [](PGconn* c) { return reply_with(c, "select 'ran'"); });
    EXPECT_EQ(again.status, 200) << again.body;
}

TEST_F(DbTest, AalOkRefusesAnAal1TokenOfAUserWithAVerifiedFactor) {
    migrate_all();
    auto [uid, sid] = user_with_session();
    auto [plain_uid, plain_sid] = user_with_session();
    // A verified factor means a token must be aal2; a user without one passes at aal1.
    one("insert into auth.mfa_factors (user_id, status, secret) values ($1::uuid, 'verified', 'x')", {uid});
    auto& p = authenticator_pool();
    auto check = [&](const core::Principal& who) {
        return db::run_in_request_tx(p, who, [](PGconn* c) { return reply_with(c, "select auth.aal_ok()::text"); }).body;
    };
    EXPECT_EQ(check(user_identity(uid, sid, "aal1")), "\"false\"");
    EXPECT_EQ(check(user_identity(uid, sid, "aal2")), "\"true\"");
    EXPECT_EQ(check(user_identity(plain_uid, plain_sid, "aal1")), "\"true\"");
}

TEST_F(DbTest, TheSetUpRoundTripReportsTheCallerAndPreparedStatementsFollowTheSchema) {
    migrate_all();
    auto [uid, sid] = user_with_session();
    one("insert into auth.mfa_factors (user_id, status, secret) values ($1::uuid, 'verified', 'x')", {uid});
    one("create table public.probe (x text)");
    one("insert into public.probe values ('a')");
    one("grant select on public.probe to anon");
    auto& p = authenticator_pool();
    auto caller = [&](const core::Principal& who) {
        core::Principal seen;
        db::run_in_request_tx(p, who, [&](db::RequestTx& tx) {
            seen = tx.caller;
            return http::json_reply(200, "{}");
        });
        // Returns whether the caller is anonymous and whether it meets its assurance level, as set
        // up by the transaction's first round trip.
        return std::make_pair(seen.anonymous(), seen.assurance_ok);
    };
    EXPECT_EQ(caller(anon_identity()), std::make_pair(true, true));
    EXPECT_EQ(caller(user_identity(uid, sid, "aal1")), std::make_pair(false, false));
    EXPECT_EQ(caller(user_identity(uid, sid, "aal2")), std::make_pair(false, true));

    // The same text runs prepared from the second time on; a schema change that alters its result
    // must not leave a stale plan behind once the pool is told.
    auto select_all = [&] {
        return db::run_in_request_tx(p, anon_identity(), [](db::RequestTx& tx) {
            db::Result r(tx.statements.exec(tx.conn, "select * from public.probe", {}));
            if (!r.ok()) return http::json_error(500, r.sqlstate(), r.error());
            return http::json_reply(200, std::to_string(PQnfields(r.res)));
        });
    };
    // Three runs in a row make sure the prepared form, used from the second run on, is exercised
    // too.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(select_all().body, "1");
    one("alter table public.probe add column y int");
    // The pool drops its prepared statements here, so the next runs see the new column count of 2.
    p.forget_statements();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(select_all().body, "2");

    // A statement that does not parse answers with its own error, and the connection stays usable.
    auto broken = db::run_in_request_tx(p, anon_identity(), [](db::RequestTx& tx) {
        db::Result r(tx.statements.exec(tx.conn, "select nonsense from", {}));
        return http::json_error(r.ok() ? 200 : 400, r.sqlstate(), r.error());
    });
    EXPECT_EQ(broken.status, 400);
    // 42601 is the syntax-error SQLSTATE. The read after it shows the failed prepare left the
    // connection usable.
    EXPECT_NE(broken.body.find("42601"), std::string::npos) << broken.body;
    EXPECT_EQ(select_all().body, "2");
}

TEST_F(DbTest, AReadInOneRoundTripRunsNothingForAnEndedSessionAndRecoversFromAFailedStatement) {
    migrate_all();
    // nextval() shows whether the statement ran: a sequence does not go back on roll back.
    one("create sequence public.read_probe");
    one("grant usage on sequence public.read_probe to anon, authenticated");
    // The probe reports the sequence value, the role and the uid, so one string shows both whether
    // the statement ran and as whom.
    const std::string probe = "select nextval('public.read_probe')::text || ' ' || current_user || ' ' || auth.uid()";
    auto& p = authenticator_pool();
    // Turns a failed result into a 400 that carries its SQLSTATE. A good result becomes its first
    // cell as a JSON string, with " anon" added for anonymous callers.
    auto reply = [](const core::Principal& caller, const PGresult* r, PGconn*) {
        if (PQresultStatus(r) != PGRES_TUPLES_OK) return http::json_error(400, PQresultErrorField(r, PG_DIAG_SQLSTATE), "failed");
        return http::json_reply(200, std::string("\"") + PQgetvalue(r, 0, 0) + (caller.anonymous() ? " anon" : "") + "\"");
    };
    auto [uid, sid] = user_with_session();
    auto [uid2, sid2] = user_with_session();
    one("update auth.sessions set revoked_at = now() where id = $1::uuid", {sid2});

    struct Case {
        const char* what;
        core::Principal who;
        std::string sql;
        int status;
        std::string body;
    };
    // Only the open session and the anon case call nextval and run, getting 1 and 2. 22012 is
    // division by zero, and 42883 is a missing operator (date like text), which fails while the
    // statement is prepared.
    const std::vector<Case> cases = {
        {"an ended session", user_identity(uid2, sid2), probe, 401, "session_not_found"},
        {"a session of another user", user_identity(uid2, sid), probe, 401, "session_not_found"},
        {"an open session", user_identity(uid, sid), probe, 200, "1 authenticated " + uid},
        {"a failing statement", user_identity(uid, sid), "select 1 / 0", 400, "22012"},
        {"a statement refused while it is prepared", user_identity(uid, sid), "select current_date like 'x'", 400, "42883"},
        {"anon after it, on the same connections", anon_identity(), "select nextval('public.read_probe')::text", 200, "2 anon"},
    };
    // Each case twice: waiting for the answer, and on an event loop that waits without blocking.
    for (bool on_loop : {false, true}) {
        for (const auto& c : cases) {
            http::Response r;
            if (on_loop) {
                boost::asio::io_context loop;
                // The lease is taken before the call, and the callback receives the response.
                // run() returns once the read and its callbacks are done.
                db::start_read_in_request_tx(loop.get_executor(), p.acquire(), c.who, c.sql, {}, reply,
                                             [&r](http::Response got) { r = std::move(got); });
                loop.run();
            } else {
                r = db::run_read_in_request_tx(p, c.who, c.sql, {}, reply);
            }
            EXPECT_EQ(r.status, c.status) << c.what << (on_loop ? " (on a loop)" : "") << ": " << r.body;
            EXPECT_NE(r.body.find(c.body), std::string::npos) << c.what << (on_loop ? " (on a loop)" : "") << ": " << r.body;
        }
        // A value of 2 means the reads refused for ended or foreign sessions never reached
        // nextval. setval with false makes the next pass start again at 1.
        EXPECT_EQ(one("select last_value::text from public.read_probe"), "2") << "the refused reads ran nothing";
        one("select setval('public.read_probe', 1, false)::text");
    }
}

TEST_F(DbTest, ReadsOnOneLoopWaitForTheDatabaseTogetherAndABrokenConnectionIsAnswered) {
    migrate_all();
    auto& p = authenticator_pool();
    auto [uid, sid] = user_with_session();
    auto text = [](const core::Principal&, const PGresult* r, PGconn*) {
        if (PQresultStatus(r) != PGRES_TUPLES_OK) return http::json_error(400, PQresultErrorField(r, PG_DIAG_SQLSTATE), "failed");
        return http::json_reply(200, std::string("\"") + PQgetvalue(r, 0, 0) + "\"");
    };
    boost::asio::io_context loop;
    std::vector<std::string> answers;
    auto note = [&answers](const char* which) {
        return
            [&answers, which](http::Response r) { answers.push_back(which + (" " + std::to_string(r.status)) + " " + r.body); };
    };

    // The first read waits on a lock the admin holds; the second, on the same loop, is answered
    // meanwhile and then starts a failing one on its connection, whose answer (after its rollback)
    // lets the admin free the first.
    one("select pg_advisory_lock(7)");
    db::start_read_in_request_tx(loop.get_executor(), p.acquire(), user_identity(uid, sid),
                                 "select 'waited' from (select pg_advisory_xact_lock_shared(7)) l", {}, text, note("first"));
    db::start_read_in_request_tx(loop.get_executor(), p.acquire(), user_identity(uid, sid), "select 'at once'", {}, text,
                                 [&](http::Response r) {
                                     note("second")(std::move(r));
                                     db::start_read_in_request_tx(loop.get_executor(), p.acquire(), user_identity(uid, sid),
                                                                  "select 1 / 0", {}, text, [&](http::Response failed) {
                                                                      note("failing")(std::move(failed));
                                                                      one("select pg_advisory_unlock(7)");
                                                                  });
                                 });
    loop.run();
    // The order shows the waiting read did not block the loop. The other two were answered first,
    // and the failing one was rolled back.
    EXPECT_EQ(answers,
              (std::vector<std::string>{"second 200 \"at once\"", "failing 400 " + http::json_error(400, "22012", "failed").body,
                                        "first 200 \"waited\""}));
    // No authenticator connection may remain in a transaction or busy after all three reads.
    EXPECT_EQ(one("select count(*)::text from pg_stat_activity "
                  "where datname = current_database() and usename = 'authenticator' and state <> 'idle'"),
              "0")
        << "every connection is out of its transaction";

    // A backend that ends in the middle of a read: the read is answered, and the pool replaces it.
    loop.restart();
    answers.clear();
    db::start_read_in_request_tx(loop.get_executor(), p.acquire(), user_identity(uid, sid), "select pg_sleep(30)::text", {}, text,
                                 note("cut"));
    boost::asio::steady_timer tick(loop);
    // Tries every 20 ms until the sleeping query shows up in pg_stat_activity and its backend has
    // been terminated. A count of "0" means it was not found yet.
    std::function<void()> end_backend = [&] {
        tick.expires_after(std::chrono::milliseconds(20));
        tick.async_wait([&](const boost::system::error_code&) {
            auto ended = one("select count(pg_terminate_backend(pid))::text from pg_stat_activity "
                             "where query like 'select pg_sleep(30)%'");
            if (ended == "0") end_backend();
        });
    };
    end_backend();
    loop.run();
    ASSERT_EQ(answers.size(), 1u);
    // rfind with position 0 checks that the answer starts with "cut 503".
    EXPECT_EQ(answers[0].rfind("cut 503", 0), 0u) << answers[0];
    EXPECT_NE(answers[0].find("database_unavailable"), std::string::npos) << answers[0];
    // A later read on the same pool succeeds, so the broken connection was not handed out again.
    auto again = db::run_read_in_request_tx(p, user_identity(uid, sid), "select 'again'", {}, text);
    EXPECT_EQ(again.body, "\"again\"");
}

TEST_F(DbTest, TheAuthenticatorResolvesEachCallerToOnePrincipal) {
    migrate_all();
    const std::string secret(40, 's');
    core::TokenVerifier tokens(secret);
    core::Authenticator authenticator(tokens, authenticator_pool());
    auto [uid, sid] = user_with_session();
    auto [closed_uid, closed_sid] = user_with_session();
    one("update auth.sessions set revoked_at = now() where id = $1::uuid", {closed_sid});
    auto [mfa_uid, mfa_sid] = user_with_session();
    one("insert into auth.mfa_factors (user_id, status, secret) values ($1::uuid, 'verified', 'x')", {mfa_uid});

    // Expiry is ten minutes from now. An exp of 1000 seconds after the epoch is long past and
    // makes the expired case.
    const long long later = std::time(nullptr) + 600;
    auto token = [&](const std::string& user, const std::string& session, const std::string& aal, long long exp = 0,
                     const std::string& key = "") {
        return core::jwt_sign(
            {{"sub", user}, {"role", "authenticated"}, {"session_id", session}, {"aal", aal}, {"exp", exp ? exp : later}},
            key.empty() ? secret : key);
    };
    // A token that names alg none and has an empty signature part must be refused even though its
    // claims are valid.
    const std::string unsigned_token =
        core::base64url_encode(R"({"alg":"none","typ":"JWT"})") + "." +
        core::base64url_encode(
            nlohmann::json{{"sub", uid}, {"role", "authenticated"}, {"session_id", sid}, {"exp", later}}.dump()) +
        ".";
    const std::string anon_key = core::make_anon_key(secret);
    auto request = [&](std::string bearer, std::string apikey = "") {
        http::Request r;
        if (!bearer.empty()) r.headers["authorization"] = "Bearer " + bearer;
        if (!apikey.empty()) r.headers["apikey"] = apikey;
        return r;
    };
    using R = core::Refusal::Reason;
    struct Case {
        const char* what;
        http::Request request;
        core::Policy policy;
        std::string role; // "" when refused
        R reason;
        bool assurance_ok;
    };
    // Tokens are refused for a closed or foreign session, an expiry, a wrong signing key or alg
    // none. A bad apikey refuses the request even beside a good token. An aal1 token for a user
    // with a verified factor is let in with assurance_ok false.
    const std::vector<Case> cases = {
        {"no token", request(""), {}, "", R::no_token, true},
        {"no token where that is anonymous", request(""), {.no_token_is_anonymous = true}, "anon", R::none, true},
        {"the anonymous key", request("", anon_key), {}, "anon", R::none, true},
        {"the anonymous key as bearer", request(anon_key, anon_key), {}, "anon", R::none, true},
        {"the anonymous key where a user is needed", request(anon_key), {.users_only = true}, "", R::not_a_user, true},
        {"a user with an open session", request(token(uid, sid, "aal1"), anon_key), {}, "authenticated", R::none, true},
        {"a user whose session was closed", request(token(closed_uid, closed_sid, "aal1")), {}, "", R::session_ended, true},
        {"a session of another user", request(token(closed_uid, sid, "aal1")), {}, "", R::session_ended, true},
        {"an expired token", request(token(uid, sid, "aal1", 1000)), {}, "", R::bad_token, true},
        {"a forged token", request(token(uid, sid, "aal2", 0, std::string(40, 'x'))), {}, "", R::bad_token, true},
        {"alg none", request(unsigned_token), {}, "", R::bad_token, true},
        {"a bad apikey beside a good token", request(token(uid, sid, "aal1"), "nonsense"), {}, "", R::bad_key, true},
        {"aal1 with a verified factor", request(token(mfa_uid, mfa_sid, "aal1")), {}, "authenticated", R::none, false},
        {"aal2 with a verified factor", request(token(mfa_uid, mfa_sid, "aal2")), {}, "authenticated", R::none, true},
        {"the apikey alone where only a bearer counts", request("", anon_key), {.bearer_only = true}, "", R::no_token, true},
    };
    for (const auto& c : cases) {
        auto who = authenticator.from_request(c.request, c.policy);
        EXPECT_EQ(who.role, c.role) << c.what;
        EXPECT_EQ(who.refusal.reason, c.reason) << c.what;
        EXPECT_EQ(who.assurance_ok, c.assurance_ok) << c.what;
        // Every refusal must carry a status of at least 401 and a message. Every signed-in result
        // must name a user.
        if (who.refused()) {
            EXPECT_GE(who.refusal.status, 401) << c.what;
            EXPECT_FALSE(who.refusal.message.empty()) << c.what;
        } else if (who.signed_in()) {
            EXPECT_FALSE(who.user_id.empty()) << c.what;
        }
    }
    // A socket's token alone, the same way.
    EXPECT_TRUE(authenticator.from_token(token(uid, sid, "aal1")).signed_in());
    EXPECT_EQ(authenticator.from_token(token(closed_uid, closed_sid, "aal1")).refusal.reason, R::session_ended);
    EXPECT_EQ(authenticator.from_token("").refusal.reason, R::no_token);
}

// The change feed's check of many readers in one statement (realtime.readers), on the real schema:
// for every kind of reader it answers exactly what that reader's own role, claims and row rules let it
// read, it leaves to the one-by-one check what it cannot answer the same way, and it leaves no trace.
#include <libpq-fe.h>

#include <cctype>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "rest_fixture.h"

namespace vantry::rest::testing {
namespace {

using nlohmann::json;

const std::string trip = "41000000-0000-4000-8000-000000000001";
const std::string task = "41000000-0000-4000-8000-000000000002";

struct Reader {
    std::string name;
    std::string role;
    json claims;
    std::optional<std::string> uid = std::nullopt; // as the server passes it; by default the claims' "sub"
};

class FeedReaders : public PgTest {
protected:
    static inline std::string viewer, stranger, blocked, guarded, users_of;

    void SetUp() override {
        PgTest::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        listen_to_every_table();
        if (users_of != database) {
            users_of = database;
            auto u = sql("insert into auth.users (email) values ('fv@example.test'), ('fs@example.test'), "
                         "('fb@example.test'), ('fg@example.test') returning id::text");
            viewer = u[0][0];
            stranger = u[1][0];
            blocked = u[2][0];
            guarded = u[3][0];
        }
        sql("truncate public.tasks, public.trips, public.list_shares, public.blocked_users, auth.mfa_factors cascade");
        sql("insert into trips (id, user_id, name) values ('" + trip + "', '" + user_a + "', 'Porto')");
        for (const auto& who : {viewer, blocked, guarded})
            sql("insert into list_shares (owner_id, list_type, list_key, shared_with_id, permission) values ('" + user_a +
                "', 'trip', '" + trip + "', '" + who + "', 'view')");
        sql("insert into blocked_users (blocker_id, blocked_id) values ('" + user_a + "', '" + blocked + "')");
        sql("insert into auth.mfa_factors (user_id, status, secret) values ('" + guarded + "', 'verified', 'x')");
    }

    static json user(const std::string& id, const std::string& aal = "aal1") {
        return {{"sub", id}, {"role", "authenticated"}, {"aal", aal}, {"session_id", "s-" + id.substr(0, 8)}};
    }

    std::vector<Reader> readers() const {
        return {
            {"owner", "authenticated", user(user_a)},
            {"view recipient", "authenticated", user(viewer)},
            {"stranger", "authenticated", user(stranger)},
            {"blocked recipient", "authenticated", user(blocked)},
            {"recipient with a factor, aal1", "authenticated", user(guarded)},
            {"recipient with a factor, aal2", "authenticated", user(guarded, "aal2")},
            {"no user", "authenticated", {{"role", "authenticated"}}},
            {"anonymous", "anon", {{"role", "anon"}}},
        };
    }

    static std::string latest_change(const std::string& table) {
        return sql("select max(id)::text from realtime.changes where table_name = '" + table + "'")[0][0];
    }

    // What the row rules say, one reader at a time, as the REST layer asks them; an error reads nothing.
    static bool reads(const Reader& r, const std::string& table, const std::string& id) {
        sql("begin");
        sql("set local role " + r.role);
        sql("select set_config('request.jwt.claims', '" + r.claims.dump() + "', true)");
        PGresult* res = PQexec(conn.get(), ("select count(*) from public." + table + " where id = '" + id + "'").c_str());
        const bool one = PQresultStatus(res) == PGRES_TUPLES_OK && std::string(PQgetvalue(res, 0, 0)) == "1";
        PQclear(res);
        sql("rollback");
        return one;
    }

    // realtime.readers for one role's readers: key -> visible, for the readers it answered.
    static std::map<std::string, bool> together(const std::string& change, const std::string& role,
                                                const std::vector<Reader>& all, bool whole_claims = true) {
        json keys = json::array(), uids = json::array(), claims = json::array();
        for (std::size_t i = 0; i < all.size(); ++i) {
            if (all[i].role != role) continue;
            keys.push_back(std::to_string(i));
            uids.push_back(all[i].uid.value_or(all[i].claims.value("sub", "")));
            claims.push_back(all[i].claims.dump());
        }
        std::map<std::string, bool> out;
        auto rows = sql("select reader, visible from realtime.readers(" + change + ", false, '" + role +
                        "', array(select jsonb_array_elements_text('" + keys.dump() + "')), " +
                        "array(select nullif(jsonb_array_elements_text('" + uids.dump() + "'), '')::uuid), " +
                        "array(select jsonb_array_elements_text('" + claims.dump() + "')::jsonb), " +
                        (whole_claims ? "true" : "false") + ")");
        for (auto& row : rows) out[row[0]] = row[1] == "t";
        return out;
    }
};

TEST_F(FeedReaders, EveryReaderIsAnsweredAsItsOwnRulesAnswer) {
    sql("insert into tasks (id, user_id, name, trip_id) values ('" + task + "', '" + user_a + "', 'Tickets', '" + trip + "')");
    const auto change = latest_change("tasks");
    const auto all = readers();
    std::map<std::string, bool> answered = together(change, "authenticated", all);
    for (auto& [k, v] : together(change, "anon", all)) answered[k] = v;
    ASSERT_EQ(answered.size(), all.size());
    int seen = 0;
    for (std::size_t i = 0; i < all.size(); ++i) {
        const bool truth = reads(all[i], "tasks", task);
        EXPECT_EQ(answered.at(std::to_string(i)), truth) << all[i].name;
        seen += truth;
    }
    EXPECT_EQ(seen, 3); // the owner, the view recipient, the guarded recipient at aal2

    // A deleted row is judged as it was, and the check leaves the table as it found it.
    sql("delete from tasks where id = '" + task + "'");
    answered = together(latest_change("tasks"), "authenticated", all);
    EXPECT_TRUE(answered.at("0"));
    EXPECT_TRUE(answered.at("1"));
    EXPECT_FALSE(answered.at("2"));
    EXPECT_EQ(sql("select count(*) from tasks")[0][0], "0");
}

TEST_F(FeedReaders, AReaderOrRuleItCannotAnswerTheSameWayIsLeftToTheOneByOneCheck) {
    // Readers whose claims name their user otherwise than the id given with them are not answered
    // together, whatever that id says.
    sql("insert into tasks (id, user_id, name, trip_id) values ('" + task + "', '" + user_a + "', 'Tickets', '" + trip + "')");
    std::vector<Reader> odd = {{"broken user", "authenticated", {{"sub", "not-a-user"}, {"role", "authenticated"}}, ""},
                               {"upper-case id", "authenticated", user(viewer)},
                               {"another's id", "authenticated", user(stranger), viewer}};
    for (auto& c : odd[1].claims["sub"].get_ref<std::string&>())
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    auto answered = together(latest_change("tasks"), "authenticated", odd);
    EXPECT_TRUE(answered.empty());

    // A rule whose function reads the caller itself cannot be written for many readers; its readers go
    // one by one instead of being judged with the placeholder claims.
    sql("create table if not exists public.feed_probe_notes (id uuid primary key, owner uuid not null)");
    sql("create or replace function public.feed_probe_mine(o uuid) returns boolean language plpgsql stable as "
        "$$ begin return o = auth.uid(); end $$");
    sql("alter table public.feed_probe_notes enable row level security");
    sql("drop policy if exists feed_probe_own on public.feed_probe_notes");
    sql("create policy feed_probe_own on public.feed_probe_notes for select using (public.feed_probe_mine(owner))");
    sql("grant select on public.feed_probe_notes to authenticated");
    sql("select realtime.enable('public.feed_probe_notes')");
    sql("insert into public.feed_probe_notes values ('" + task + "', '" + user_a + "')");
    EXPECT_TRUE(together(latest_change("feed_probe_notes"), "authenticated", readers()).empty());

    // A rule that reads more of the claims is answered with the whole claims, and only with them.
    sql("create table if not exists public.feed_mail_notes (id uuid primary key, email text not null)");
    sql("alter table public.feed_mail_notes enable row level security");
    sql("drop policy if exists feed_mail_own on public.feed_mail_notes");
    sql("create policy feed_mail_own on public.feed_mail_notes for select using (email = auth.jwt() ->> 'email')");
    sql("grant select on public.feed_mail_notes to authenticated");
    sql("select realtime.enable('public.feed_mail_notes')");
    sql("insert into public.feed_mail_notes values ('" + task + "', 'fv@example.test')");
    std::vector<Reader> mailers = {{"that address", "authenticated", user(viewer)}, {"another", "authenticated", user(stranger)}};
    mailers[0].claims["email"] = "fv@example.test";
    mailers[1].claims["email"] = "fs@example.test";
    const auto mail_change = latest_change("feed_mail_notes");
    EXPECT_EQ(together(mail_change, "authenticated", mailers), (std::map<std::string, bool>{{"0", true}, {"1", false}}));
    EXPECT_TRUE(together(mail_change, "authenticated", mailers, false).empty());

    // A role that may read nothing of a table reads none of its rows; a table without row rules is read
    // by any role that may read it.
    EXPECT_EQ(sql("select realtime.read_rule('public.feed_probe_notes', 'anon')")[0][0], "false");
    sql("create table if not exists public.feed_open_notes (id uuid primary key)");
    sql("grant select on public.feed_open_notes to anon");
    EXPECT_EQ(sql("select realtime.read_rule('public.feed_open_notes', 'anon')")[0][0], "true");
}

TEST_F(FeedReaders, AssuranceForManyCallersIsTheRuleOfOne) {
    const std::vector<json> claims = {user(user_a), user(guarded), user(guarded, "aal2"), {{"role", "anon"}}, user(guarded)};
    json texts = json::array(), uids = json::array();
    for (auto& c : claims) {
        texts.push_back(c.dump());
        uids.push_back(c.value("sub", ""));
    }
    auto many = sql("select a.ok from unnest(auth.aal_ok_many("
                    "array(select nullif(jsonb_array_elements_text('" +
                    uids.dump() +
                    "'), '')::uuid), "
                    "array(select jsonb_array_elements_text('" +
                    texts.dump() + "')::jsonb))) with ordinality as a(ok, n) order by n");
    ASSERT_EQ(many.size(), claims.size());
    for (std::size_t i = 0; i < claims.size(); ++i) {
        sql("begin");
        sql("select set_config('request.jwt.claims', '" + claims[i].dump() + "', true)");
        auto one = sql("select auth.aal_ok()");
        sql("rollback");
        EXPECT_EQ(many[i][0], one[0][0]) << claims[i].dump();
    }
    EXPECT_EQ(many[1][0], "f");
    EXPECT_EQ(many[4][0], "f"); // the same user twice is answered twice
}

} // namespace
} // namespace vantry::rest::testing

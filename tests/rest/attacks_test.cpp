// Requests that try to reach what the caller may not, or to smuggle text into SQL. Each one must come
// back as JSON the client can read, and none may change a row or show another user's data.
#include <string>
#include <vector>

#include "rest_fixture.h"

namespace vantry::rest::testing {
namespace {

using nlohmann::json;

// Fixed ids let the attack table name each seeded row directly; SetUp gives task_a to user_a and
// task_b to user_b.
const std::string task_a = "30000000-0000-4000-8000-00000000000a";
const std::string task_b = "30000000-0000-4000-8000-00000000000b";

// Each test starts from the same two tasks, one per user, and no MFA factors, so no test depends
// on what an earlier one left behind.
class Attacks : public PgTest {
protected:
    void SetUp() override {
        PgTest::SetUp();
        // If the base fixture skipped the test or failed fatally, seeding must not run, because
        // there may be no database to write to.
        if (IsSkipped() || HasFatalFailure()) return;
        // Clearing factors matters for the aal test below: a verified factor left over for user_a
        // would turn that user's aal1 calls into 403s.
        sql("delete from tasks; delete from auth.mfa_factors;");
        sql("insert into tasks (id, user_id, name) values ('" + task_a + "', '" + user_a + "', 'mine'), ('" + task_b + "', '" +
            user_b + "', 'theirs')");
        // Known values for user_b's profile make any change to that row show up as a snapshot
        // difference.
        sql("update profiles set name = 'Bea', username = 'bea' where id = '" + user_b + "'");
    }
    // Everything an attack could touch, as text.
    std::string snapshot() {
        // Rows are joined in id order so that two snapshots of unchanged tables compare equal as
        // strings, and '#' keeps the task part apart from the profile part. If tasks were empty,
        // string_agg would give null and so would the whole concatenation, which still differs
        // from the seeded snapshot.
        return sql("select (select string_agg(t::text, '|' order by id) from tasks t) || '#' ||"
                   " (select string_agg(p::text, '|' order by id) from profiles p)")
            .dump();
    }
};

enum class Expect { error, empty }; // empty: a 2xx that shows and changes nothing (row rules hide the rows)

// One row of the attack table holds a label for failure messages, the request to send, and which
// of the two outcomes counts as a refusal.
struct Attack {
    const char* what;
    Call call;
    Expect expect;
};

// Every attack runs as the same caller against the same seeded rows. After each one the snapshot
// must be unchanged, so a write that slipped through is tied to the attack that made it.
TEST_F(Attacks, AllFailWithJsonAndChangeNothing) {
    // Builds "in.(0,1,...,4999)", a list of 5000 items; the ternary puts a comma before every item
    // but the first.
    const std::string big_in = [] {
        std::string s = "in.(";
        for (int i = 0; i < 5000; ++i) s += (i ? "," : "") + std::to_string(i);
        return s + ")";
    }();
    // Asking for one row as an object while the only matching row is hidden means zero rows, so
    // that attack must fail rather than come back empty.
    const std::map<std::string, std::string> object{{"accept", "application/vnd.pgrst.object+json"}};
    const std::map<std::string, std::string> represent{{"prefer", "return=representation"}};
    // merge-duplicates makes a POST with on_conflict update the clashing row instead of failing,
    // which is how the upsert attacks try to take over rows.
    const std::map<std::string, std::string> upsert{{"prefer", "resolution=merge-duplicates, return=representation"}};
    // Reads, updates and deletes aimed at hidden rows are expected to succeed and touch nothing,
    // because the row rules filter those rows out. Inserts, ownership changes and any unknown or
    // malformed name must be refused. SQL in a text filter value is only compared as text, so it
    // matches no row and comes back empty.
    std::vector<Attack> attacks{
        {"read another user's rows", {"GET", "/tasks", form({{"select", "*"}, {"user_id", "eq." + user_b}})}, Expect::empty},
        {"read another user's row as one object", {"GET", "/tasks", form({{"id", "eq." + task_b}}), "", object}, Expect::error},
        {"read another user's profile", {"GET", "/profiles", form({{"select", "*"}, {"id", "eq." + user_b}})}, Expect::empty},
        {"update another user's row",
         {"PATCH", "/tasks", form({{"id", "eq." + task_b}, {"select", "*"}}), R"({"name":"pwned"})", represent},
         Expect::empty},
        {"delete another user's row", {"DELETE", "/tasks", form({{"id", "eq." + task_b}}), ""}, Expect::empty},
        {"insert a row owned by another user",
         {"POST", "/tasks", "",
          json({{"id", "30000000-0000-4000-8000-0000000000cc"}, {"user_id", user_b}, {"name", "x"}}).dump()},
         Expect::error},
        {"upsert over another user's row",
         {"POST", "/tasks", "on_conflict=id&select=*", json({{"id", task_b}, {"user_id", user_a}, {"name", "pwned"}}).dump(),
          upsert},
         Expect::error},
        {"upsert own row over to another user",
         {"POST", "/tasks", "on_conflict=id", json({{"id", task_a}, {"user_id", user_b}, {"name", "gift"}}).dump(), upsert},
         Expect::error},
        {"update own row over to another user",
         {"PATCH", "/tasks", form({{"id", "eq." + task_a}}), json({{"user_id", user_b}}).dump()},
         Expect::error},
        {"update another user's profile",
         {"PATCH", "/profiles", form({{"id", "eq." + user_b}, {"select", "*"}}), R"({"name":"pwned"})", represent},
         Expect::empty},
        {"take another user's profile id",
         {"PATCH", "/profiles", form({{"id", "eq." + user_a}}), json({{"id", user_b}}).dump()},
         Expect::error},
        {"insert a profile", {"POST", "/profiles", "", json({{"id", user_b}}).dump()}, Expect::error},
        {"delete own profile", {"DELETE", "/profiles", form({{"id", "eq." + user_a}})}, Expect::error},
        {"unknown table", {"GET", "/secrets", "select=*"}, Expect::error},
        {"a table outside the exposed schema", {"GET", "/auth.users", "select=*"}, Expect::error},
        {"another schema by header", {"GET", "/tasks", "select=*", "", {{"accept-profile", "auth"}}}, Expect::error},
        {"unknown column in select", {"GET", "/tasks", "select=id,secret"}, Expect::error},
        {"unknown column in filter", {"GET", "/tasks", "secret=eq.1"}, Expect::error},
        {"unknown column in order", {"GET", "/tasks", "order=secret.asc"}, Expect::error},
        {"unknown column in body", {"PATCH", "/tasks", form({{"id", "eq." + task_a}}), R"({"secret":1})"}, Expect::error},
        {"SQL as a column in select", {"GET", "/tasks", form({{"select", "id,(select email from auth.users)"}})}, Expect::error},
        {"SQL as a quoted column", {"GET", "/tasks", form({{"select", "\"name\"\";delete from tasks;--\""}})}, Expect::error},
        {"SQL as a filter column", {"GET", "/tasks", form({{"name;delete from tasks", "eq.1"}})}, Expect::error},
        {"SQL as an order term", {"GET", "/tasks", form({{"order", "id;delete from tasks"}})}, Expect::error},
        {"SQL in an order direction", {"GET", "/tasks", form({{"order", "id.asc;delete from tasks"}})}, Expect::error},
        {"SQL as a filter operator", {"GET", "/tasks", form({{"name", "eq);delete from tasks;--.x"}})}, Expect::error},
        {"SQL in a uuid filter value", {"GET", "/tasks", form({{"id", "eq.1');delete from tasks;--"}})}, Expect::error},
        {"SQL in a text filter value", {"GET", "/tasks", form({{"name", "eq.x');delete from tasks;--"}})}, Expect::empty},
        {"SQL in a logic tree", {"GET", "/tasks", form({{"or", "(name.eq.x,1=1)"}})}, Expect::error},
        {"SQL in on_conflict",
         {"POST", "/tasks", form({{"on_conflict", "id) do nothing; delete from tasks;--"}}), R"({"name":"x"})", upsert},
         Expect::error},
        {"SQL in columns",
         {"POST", "/tasks", form({{"columns", "\"name\",\"x\"\"); delete from tasks;--\""}}), R"([{"name":"x"}])"},
         Expect::error},
        {"SQL as a procedure name", {"POST", "/rpc/pg_sleep", "", R"({"seconds":1})"}, Expect::error},
        {"malformed JSON body", {"POST", "/tasks", "", R"({"id":)"}, Expect::error},
        {"array of numbers as rows", {"POST", "/tasks", "", "[1,2]"}, Expect::error},
        {"string as a row", {"POST", "/tasks", "", "\"row\""}, Expect::error},
        {"array body for an update", {"PATCH", "/tasks", form({{"id", "eq." + task_a}}), R"([{"name":"x"}])"}, Expect::error},
        {"empty body for an insert", {"POST", "/tasks", "", ""}, Expect::error},
        {"wrong type in a column",
         {"PATCH", "/tasks", form({{"id", "eq." + task_a}}), R"({"target_count":"many"})"},
         Expect::error},
        {"huge in list", {"DELETE", "/tasks", form({{"id", big_in}})}, Expect::error},
        {"broken percent escape", {"GET", "/tasks", "select=%ZZ"}, Expect::error},
        {"negative limit", {"GET", "/tasks", "limit=-1"}, Expect::error},
        {"unbalanced select", {"GET", "/tasks", form({{"select", "id,profiles(name"}})}, Expect::error},
        {"nested embedding", {"GET", "/tasks", form({{"select", "a(b(c))"}})}, Expect::error},
        {"unsupported method", {"PUT", "/tasks", "", "{}"}, Expect::error},
        {"path traversal", {"GET", "/../auth/users", ""}, Expect::error},
    };
    // Taken once, so every attack is compared with the same starting state.
    const std::string before = snapshot();
    for (const auto& a : attacks) {
        auto r = as_a(a.call);
        // An empty body is allowed, as with a 204. Parsing with exceptions off turns non-JSON into
        // a discarded value, which the next check reports without throwing out of the loop.
        json body = r.body.empty() ? json() : json::parse(r.body, nullptr, false);
        EXPECT_FALSE(body.is_discarded()) << a.what << ": " << r.body;
        if (a.expect == Expect::error) {
            // A 5xx fails the test as well: every refusal must be a 4xx client error.
            EXPECT_GE(r.status, 400) << a.what << ": " << r.body;
            EXPECT_LT(r.status, 500) << a.what << ": " << r.body;
            // Errors must be JSON objects carrying code and message, the shape the client reads
            // errors from.
            EXPECT_TRUE(body.is_object() && body.contains("code") && body.contains("message")) << a.what << ": " << r.body;
        } else {
            // The only accepted outcomes are 200 with an empty array or 204 with no body.
            EXPECT_TRUE(r.status == 200 || r.status == 204) << a.what << ": " << r.status;
            EXPECT_TRUE(r.body.empty() || r.body == "[]") << a.what << ": " << r.body;
        }
        // Checked after every attack, not only at the end, so the failure message names the attack
        // that changed a row.
        EXPECT_EQ(snapshot(), before) << a.what;
    }
}

TEST_F(Attacks, AnonymousCallersAreTurnedAwayWith401) {
    for (const Call& c : {Call{"GET", "/tasks", "select=*"}, Call{"POST", "/tasks", "", R"({"name":"x"})"},
                          Call{"GET", "/profiles", "select=*"}}) {
        // An empty Principal sends no identity, and every call, whether a read or a write, must be
        // refused as unauthenticated.
        auto r = request(Principal{}, c);
        EXPECT_EQ(r.status, 401) << c.method << " " << c.path << " " << r.body;
        // 42501 is PostgreSQL's insufficient_privilege code.
        EXPECT_EQ(r.json()["code"], "42501");
    }
}

// Once user_a has a verified factor, an aal1 token may neither read nor write, an aal2 token may,
// and other users are not affected.
TEST_F(Attacks, AnAal1TokenIsRefusedOnceAFactorIsVerified) {
    Call read{"GET", "/tasks", "select=id"};
    Call write{"PATCH", "/tasks", form({{"id", "eq." + task_a}}), R"({"name":"changed"})"};
    // An unverified factor changes nothing.
    sql("insert into auth.mfa_factors (user_id, status, secret) values ('" + user_a + "', 'unverified', 's')");
    // While the factor is unverified, the read still returns user_a's single row.
    EXPECT_EQ(as_a(read).json().size(), 1u);
    // No where clause is needed, because SetUp cleared the table and the only factor row is
    // user_a's.
    sql("update auth.mfa_factors set status = 'verified'");
    const std::string before = snapshot();
    for (const Call& c : {read, write}) {
        auto r = request(Principal{user_a, "aal1"}, c);
        // The REST layer must answer 403, not 401: the caller is known, but the assurance level is
        // too low.
        EXPECT_EQ(r.status, 403) << c.method << " " << r.body;
        EXPECT_EQ(r.json()["code"], "42501");
    }
    EXPECT_EQ(snapshot(), before);
    // The row rules refuse it too, without the REST layer's check: no rows, no writes.
    sql("begin; set local role authenticated; select set_config('request.jwt.claims', '{\"sub\":\"" + user_a +
        "\",\"role\":\"authenticated\",\"aal\":\"aal1\"}', true);");
    // The count comes back as the text "0", so user_a's own row is hidden too.
    EXPECT_EQ(sql("select count(*) from tasks")[0][0], "0");
    // No ids are returned, so the update touched no row.
    EXPECT_EQ(sql("update tasks set name = 'changed' returning id").size(), 0u);
    // Rolling back drops the role and claims before the later requests run, and undoes anything
    // the update might have done.
    sql("rollback");
    // The same read at aal2 passes the check and sees the one row again.
    auto strong = request(Principal{user_a, "aal2"}, read);
    EXPECT_EQ(strong.json().size(), 1u);
    // Another user without a factor is not affected by A's.
    EXPECT_EQ(as_b(read).json().size(), 1u);
}

} // namespace
} // namespace vantry::rest::testing

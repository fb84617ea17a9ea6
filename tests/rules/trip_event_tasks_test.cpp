// Deleting a trip or an event removes the tasks of its list, through the requests a client makes.
#include <string>

#include "rest_fixture.h"

namespace vantry::rest::testing {
namespace {

class TripEventTasks : public PgTest {
protected:
    void SetUp() override {
        PgTest::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        reset();
    }

    static void reset() { sql("delete from public.tasks; delete from public.trips; delete from public.events"); }

    static void container(const std::string& table, const std::string& id, const std::string& owner) {
        sql("insert into public." + table + " (id, user_id, name) values ('" + id + "', '" + owner + "', 'c')");
    }
    // link: "trip_id" or "event_id"
    static void task(const std::string& name, const std::string& owner, const std::string& link, const std::string& id) {
        sql("insert into public.tasks (id, user_id, name, " + link + ") values (gen_random_uuid(), '" + owner + "', '" + name +
            "', '" + id + "')");
    }
    static std::string names() {
        return sql("select coalesce(string_agg(name, ',' order by name), '') from public.tasks")[0][0].get<std::string>();
    }
};

const std::string t1 = "10000000-0000-4000-8000-000000000001";
const std::string t2 = "10000000-0000-4000-8000-000000000002";
const std::string t3 = "10000000-0000-4000-8000-000000000003";

TEST_F(TripEventTasks, DeletingAContainerRemovesItsListsTasksOnly) {
    struct Case {
        const char* what;
        std::string table, link, other_link;
    } cases[] = {
        {"trip", "trips", "trip_id", "event_id"},
        {"event", "events", "event_id", "trip_id"},
    };
    for (const auto& c : cases) {
        reset();
        container(c.table, t1, user_a);
        container(c.table, t2, user_a);
        container(c.table, t3, user_a);
        task("a1", user_a, c.link, t1); // the owner's own
        task("a2", user_a, c.link, t1); // e.g. added by a share recipient: owned by the list's owner
        task("a3", user_a, c.link, t2);
        task("keep-other", user_a, c.link, t3);      // another container's
        task("keep-kind", user_a, c.other_link, t1); // the other link field with the same id
        task("keep-stranger", user_b, c.link, t1);   // a stranger's row naming the id
        // The other person cannot delete the container, so nothing goes.
        as_b({"DELETE", "/" + c.table, form({{"id", "eq." + t1}})});
        EXPECT_EQ(names(), "a1,a2,a3,keep-kind,keep-other,keep-stranger") << c.what;

        // One batch of two ids, as the sync sends it.
        auto r = as_a({"DELETE", "/" + c.table, form({{"id", "in.(" + t1 + "," + t2 + ")"}})});
        EXPECT_LT(r.status, 300) << c.what << ": " << r.body;
        EXPECT_EQ(names(), "keep-kind,keep-other,keep-stranger") << c.what;
        // The tasks' own delete afterwards finds nothing and is no error.
        auto again = as_a({"DELETE", "/tasks", form({{"name", "eq.a1"}})});
        EXPECT_LT(again.status, 300) << c.what << ": " << again.body;
    }
}

} // namespace
} // namespace vantry::rest::testing

// Support tickets on the real database, through the requests the Help screen makes: who may insert,
// what the stored row and its queued mail hold whatever the client sent, and that nobody reads them.
#include <string>
#include <vector>

#include "rest_fixture.h"

namespace vantry::rest::testing {
namespace {

using nlohmann::json;

// Each test starts with no tickets, no queued mail and no MFA factors, and with a known support
// address to find in queued mail.
class SupportTickets : public PgTest {
protected:
    void SetUp() override {
        PgTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        sql("delete from public.support_tickets; delete from app_private.mail_outbox; delete from auth.mfa_factors;");
        // The address is set as vantry_worker, the role the last test shows may set it; reset role
        // returns to the connection's own role.
        sql("set role vantry_worker; select app_private.set_support_address('help-desk@support.test'); reset role;");
    }

    // The Help screen's insert: no select, so no representation asked for.
    static Call insert(const json& row) { return Call{"POST", "/support_tickets", "", row.dump()}; }

    // Builds the row the Help screen sends; its email is the address the stored row is expected to
    // hold.
    json ticket(const std::string& user, const std::string& subject = "Streak reset",
                const std::string& message = "It went to zero.") const {
        return {{"user_id", user}, {"email", "a@example.test"}, {"subject", subject}, {"message", message}};
    }

    // The id comes last, as text, so tests can read it by index and build the expected mail
    // subject from it.
    static json stored() {
        return sql("select user_id::text, email, subject, message, id::text from public.support_tickets order by created_at");
    }
    static json mails() { return sql("select to_address, subject, body from app_private.mail_outbox order by id"); }
};

TEST_F(SupportTickets, TheOwnersInsertIsStoredWithTheAccountsAddressAndMailedWithItsId) {
    struct Case {
        const char* name;
        json row;
        std::string subject, message; // as stored
    };
    // Each case overrides part of the default ticket and gives the subject and message expected
    // after storing.
    std::vector<Case> cases = {
        {"another address in the body", {{"email", "someone@else.example"}}, "Streak reset", "It went to zero."},
        {"no address at all", {{"email", nullptr}}, "Streak reset", "It went to zero."},
        {"CR and LF in the subject",
         {{"subject", "Hi\r\nBcc: victim@else.example\n"}},
         "HiBcc: victim@else.example",
         "It went to zero."},
        {"spaces around both texts", {{"subject", "  Padded \t"}, {"message", "\n  Body text \n"}}, "Padded", "Body text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared per case, so each case finds exactly one row and one mail of its own.
        sql("delete from public.support_tickets; delete from app_private.mail_outbox;");
        json row = ticket(user_a);
        row.update(c.row);
        // A null email means the key is left out, so the row is sent without any address.
        if (row["email"].is_null()) row.erase("email");
        auto r = as_a(insert(row));
        ASSERT_EQ(r.status, 201) << r.body;
        // No representation was asked for, so a 201 comes back with an empty body.
        EXPECT_EQ(r.body, "");

        auto rows = stored();
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0][0], user_a);
        EXPECT_EQ(rows[0][1], "a@example.test");
        EXPECT_EQ(rows[0][2], c.subject);
        EXPECT_EQ(rows[0][3], c.message);
        const std::string id = rows[0][4];

        auto queued = mails();
        ASSERT_EQ(queued.size(), 1u);
        EXPECT_EQ(queued[0][0], "help-desk@support.test");
        // The mail subject is built from the ticket's id and the cleaned subject, so it carries no
        // CR or LF.
        EXPECT_EQ(queued[0][1], "Support ticket " + id + ": " + c.subject);
        const std::string body = queued[0][2];
        for (const std::string& part : {id, std::string("From: a@example.test"), c.message})
            EXPECT_NE(body.find(part), std::string::npos) << part << " not in " << body;
        // No CR follows the injected address anywhere in the body.
        EXPECT_EQ(body.find("else.example\r"), std::string::npos);
    }
}

TEST_F(SupportTickets, RefusedInsertsStoreAndMailNothing) {
    struct Case {
        const char* name;
        Principal who;
        json row;
        int status;
    };
    // Setting the id or the creation time is refused with 403, like writing in another user's
    // name.
    const std::string id = "00000000-0000-4000-8000-0000000000aa";
    json as_b_row = ticket(user_b);
    json own_id = ticket(user_a);
    own_id["id"] = id;
    json own_time = ticket(user_a);
    own_time["created_at"] = "2020-01-01T00:00:00Z";
    // Texts of only whitespace, and texts one character over 200 or 5000, are refused with 400.
    std::vector<Case> cases = {
        {"in another user's name", Principal{user_a}, as_b_row, 403},
        {"signed out", Principal{}, ticket(user_a), 401},
        {"a subject of spaces", Principal{user_a}, ticket(user_a, "  \r\n "), 400},
        {"an empty message", Principal{user_a}, ticket(user_a, "Hi", " \n\t"), 400},
        {"a subject of 201 characters", Principal{user_a}, ticket(user_a, std::string(201, 's')), 400},
        {"a message of 5001 characters", Principal{user_a}, ticket(user_a, "Hi", std::string(5001, 'm')), 400},
        {"its own id", Principal{user_a}, own_id, 403},
        {"its own creation time", Principal{user_a}, own_time, 403},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = request(c.who, insert(c.row));
        EXPECT_EQ(r.status, c.status) << r.body;
        EXPECT_TRUE(r.json().contains("message")) << r.body;
    }
    // None of the refused inserts left a ticket or a queued mail.
    EXPECT_EQ(stored().size(), 0u);
    EXPECT_EQ(mails().size(), 0u);

    // The longest texts allowed are stored.
    auto longest = as_a(insert(ticket(user_a, std::string(200, 's'), std::string(5000, 'm'))));
    // The limits themselves are allowed: exactly 200 and 5000 characters are stored.
    EXPECT_EQ(longest.status, 201) << longest.body;
}

TEST_F(SupportTickets, AnAal1TokenIsRefusedOnceAFactorIsVerified) {
    // Once A has a verified factor, an aal1 token no longer passes, while aal2 does.
    sql("insert into auth.mfa_factors (user_id, status, secret) values ('" + user_a + "', 'verified', 's')");
    auto weak = request(Principal{user_a, "aal1"}, insert(ticket(user_a)));
    EXPECT_EQ(weak.status, 403) << weak.body;
    EXPECT_EQ(stored().size(), 0u);
    auto strong = request(Principal{user_a, "aal2"}, insert(ticket(user_a)));
    EXPECT_EQ(strong.status, 201) << strong.body;
}

TEST_F(SupportTickets, NobodyReadsChangesOrRemovesATicket) {
    ASSERT_EQ(as_a(insert(ticket(user_a))).status, 201);
    const std::string id = stored()[0][4];
    const json before = stored();
    for (const Principal& who : {Principal{user_a}, Principal{user_b}, Principal{}}) {
        // Signed-out callers get 401, signed-in ones 403, the owner included.
        const int refused = who.user_id.empty() ? 401 : 403;
        // The final insert asks for its row back, which needs read access, so it too is refused.
        for (const Call& c :
             {Call{"GET", "/support_tickets", "select=*"},
              Call{"GET", "/support_tickets", form({{"select", "id"}, {"id", "eq." + id}})},
              Call{"PATCH", "/support_tickets", form({{"id", "eq." + id}}), R"({"subject":"changed"})"},
              Call{"DELETE", "/support_tickets", form({{"id", "eq." + id}})},
              Call{"POST", "/support_tickets", "select=id", ticket(user_a).dump(), {{"prefer", "return=representation"}}}}) {
            auto r = request(who, c);
            EXPECT_EQ(r.status, refused) << (who.user_id.empty() ? "anon" : who.user_id) << " " << c.method << " " << c.query
                                         << " " << r.body;
        }
    }
    // The stored row is unchanged and only the first ticket's mail is queued.
    EXPECT_EQ(stored(), before);
    EXPECT_EQ(mails().size(), 1u);
}

TEST_F(SupportTickets, OnlyTheWorkerSetsTheSupportAddressAndOnlyAPlainOne) {
    // Not reachable as a procedure, nor by the client roles directly.
    auto rpc = as_a(Call{"POST", "/rpc/set_support_address", "", R"({"p_address":"me@evil.example"})"});
    EXPECT_EQ(rpc.status, 404) << rpc.body;
    for (const char* role : {"authenticated", "anon"}) {
        SCOPED_TRACE(role);
        sql(std::string("begin; set local role ") + role + ";");
        PGresult* r = PQexec(conn.get(), "select app_private.set_support_address('me@evil.example')");
        // 42501 is SQLSTATE insufficient_privilege; an empty string stands in when the server sent
        // no code.
        EXPECT_EQ(std::string(PQresultErrorField(r, PG_DIAG_SQLSTATE) ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : ""), "42501");
        PQclear(r);
        sql("rollback");
    }
    for (const char* bad : {"a@b.example, c@d.example", "Help <a@b.example>", "a@b.example\r\nBcc: c@d.example", "nobody",
                            "two@at@signs.example"}) {
        SCOPED_TRACE(bad);
        sql("begin; set local role vantry_worker;");
        PGresult* r =
            PQexecParams(conn.get(), "select app_private.set_support_address($1)", 1, nullptr, &bad, nullptr, nullptr, 0);
        // Any outcome other than returned rows counts as a refusal.
        EXPECT_NE(PQresultStatus(r), PGRES_TUPLES_OK);
        PQclear(r);
        sql("rollback");
    }
    // No refused call changed the address set in SetUp.
    EXPECT_EQ(sql("select address from app_private.support_settings")[0][0], "help-desk@support.test");
}

} // namespace
} // namespace vantry::rest::testing

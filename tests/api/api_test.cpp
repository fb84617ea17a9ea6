/*
 * Tests the API server's request frame through handle(): refusals come back as JSON with the right
 * status, prompt and body limits give readable errors, the caller comes from the token and is
 * rate-limited per user, a throwing route still answers JSON, checklists come from the built-in
 * suggester, and the support-ticket route accepts only a text subject. The helpers build JSON POST
 * requests with a bearer token and read replies, and fake_verify stands in for token checking.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <vector>

#include "api/api.h"

using namespace vantry;

namespace {

// Stands in for the transport's token check: two known tokens, everything else is forged.
core::Principal fake_verify(std::string_view token) {
    // The anonymous caller is a valid principal, yet the tests expect 401 for it on both routes.
    if (token == "anon-key") return core::Principal::anonymous_caller();
    if (token == "user-token")
        return core::Principal::user("11111111-1111-4111-8111-111111111111", "1",
                                     {{"role", "authenticated"}, {"sub", "11111111-1111-4111-8111-111111111111"}});
    // Any other token, including a well-formed-looking one, is refused as a bad token with 401.
    return core::Principal::refuse(core::Refusal::Reason::bad_token, 401, "bad_jwt", "forged");
}

http::Request post(std::string path, std::string body, std::string token = "user-token") {
    http::Request r;
    r.method = "POST";
    r.path = std::move(path);
    r.body = std::move(body);
    r.headers["content-type"] = "application/json";
    // An empty token leaves out the authorization header entirely, which is how the "no token"
    // cases are made.
    if (!token.empty()) r.headers["authorization"] = "Bearer " + token;
    return r;
}

nlohmann::json body_of(const http::Response& r) {
    // Parses without throwing; a body that is not JSON fails the test here but still returns, so
    // the caller's checks report on the same case.
    auto j = nlohmann::json::parse(r.body, nullptr, false);
    EXPECT_FALSE(j.is_discarded()) << r.body;
    return j;
}

std::string header(const http::Response& r, const std::string& name) {
    // Matches the name exactly, so the tests also require the reply to spell it "Content-Type"; an
    // absent header gives an empty string.
    for (auto& [k, v] : r.headers)
        if (k == name) return v;
    return {};
}

} // namespace

TEST(ApiFrame, RefusalsAreJsonWithTheRightStatus) {
    auto server = api::make_server({});
    const std::string good = R"({"kind":"tasks","prompt":"I work from home"})";
    struct Case {
        const char* what;
        http::Request request;
        int status;
    };
    auto no_auth = post("/generate", good, "");
    // Each faulty request starts from the good body and changes one thing, so only that change can
    // explain its status.
    auto get = post("/generate", good);
    get.method = "GET";
    auto text_type = post("/generate", good);
    text_type.headers["content-type"] = "text/plain";
    auto bad_json = post("/generate", "{not json");
    auto array_body = post("/generate", "[1,2]");
    auto bad_kind = post("/generate", R"({"kind":"poem","prompt":"work"})");
    auto wrong_type = post("/generate", R"({"kind":"tasks","prompt":42})");
    auto basic = post("/generate", good);
    // A well-formed authorization header under another scheme than Bearer must still be refused as
    // unauthenticated.
    basic.headers["authorization"] = "Basic dXNlcjpwdw==";
    std::vector<Case> cases{
        {"unknown path", post("/nothing-here", good), 404},
        {"no token", no_auth, 401},
        {"anonymous key", post("/generate", good, "anon-key"), 401},
        {"forged token", post("/generate", good, "eyJhbGciOi.forged.sig"), 401},
        {"other auth scheme", basic, 401},
        {"not POST", get, 405},
        {"not JSON", text_type, 415},
        {"malformed JSON", bad_json, 400},
        {"JSON not an object", array_body, 400},
        {"unknown kind", bad_kind, 400},
        {"prompt not text", wrong_type, 400},
    };
    // Besides the status, every refusal must be JSON carrying a non-empty error string.
    for (auto& c : cases) {
        auto reply = server->handle(c.request, fake_verify);
        EXPECT_EQ(reply.status, c.status) << c.what;
        EXPECT_EQ(header(reply, "Content-Type"), "application/json") << c.what;
        auto j = body_of(reply);
        ASSERT_TRUE(j.contains("error") && j["error"].is_string()) << c.what << ": " << reply.body;
        EXPECT_FALSE(j["error"].get<std::string>().empty()) << c.what;
    }
}

static std::string repeat(const std::string& piece, int times) {
    std::string out;
    for (int k = 0; k < times; ++k) out += piece;
    return out;
}

TEST(ApiFrame, PromptLimitsAndEmptyDescriptionsGiveActionableErrors) {
    api::Settings settings;
    // With 100 characters and 1000 bytes, a 101-letter prompt still fits the body and fails on the
    // prompt (400), while 2000 letters overflow the body itself (413).
    settings.max_prompt_chars = 100;
    settings.max_body_bytes = 1000;
    auto server = api::make_server(settings);
    struct Case {
        std::string body;
        int status;
    };
    std::vector<Case> cases{
        {nlohmann::json{{"kind", "tasks"}, {"prompt", std::string(101, 'a')}}.dump(), 400},  // prompt over its limit
        {nlohmann::json{{"kind", "tasks"}, {"prompt", std::string(2000, 'a')}}.dump(), 413}, // body over its limit
        {R"({"kind":"tasks","prompt":""})", 400},
        {R"({"kind":"tasks","prompt":"   \n\t "})", 400},
        {R"({"kind":"tasks"})", 400},
        {R"({"kind":"tasks","prompt":"!!! ??? 123 4"})", 400},
        {R"({"kind":"checklist","prompt":"","eventName":"Anna's birthday"})", 400},
        {nlohmann::json{{"kind", "tasks"}, {"prompt", std::string(100, 'a')}}.dump(), 200}, // exactly at the limit
        // The limit counts characters: 100 two-byte letters fit, 101 do not.
        {nlohmann::json{{"kind", "tasks"}, {"prompt", repeat("\u00e9", 100)}}.dump(), 200},
        {nlohmann::json{{"kind", "tasks"}, {"prompt", repeat("\u00e9", 101)}}.dump(), 400},
    };
    for (auto& c : cases) {
        auto reply = server->handle(post("/generate", c.body), fake_verify);
        EXPECT_EQ(reply.status, c.status) << c.body.substr(0, 60);
        auto j = body_of(reply);
        if (c.status == 200) {
            EXPECT_TRUE(j["suggestions"].is_array());
        } else {
            ASSERT_TRUE(j["error"].is_string()) << reply.body;
            // More than ten characters is the test's measure of an error a user can act on.
            EXPECT_GT(j["error"].get<std::string>().size(), 10u) << "a user needs words to act on";
        }
    }
}

TEST(ApiFrame, UserComesFromTheTokenAndIsRateLimited) {
    api::Settings settings;
    settings.rate_burst = 2;
    // A burst of two with one token every 10 000 seconds means the third call in a row has nothing
    // left and gets 429.
    settings.rate_per_second = 0.0001;
    api::Server server(settings);
    std::vector<std::string> seen;
    server.add_route("/echo", [&](const api::Call& call) {
        seen.push_back(call.caller.user_id);
        return api::json_reply(200, {{"ok", true}});
    });
    // A user id in the body changes nothing.
    auto request = post("/echo", R"({"userId":"22222222-2222-4222-8222-222222222222"})");
    EXPECT_EQ(server.handle(request, fake_verify).status, 200);
    EXPECT_EQ(server.handle(request, fake_verify).status, 200);
    auto third = server.handle(request, fake_verify);
    EXPECT_EQ(third.status, 429);
    EXPECT_TRUE(body_of(third)["error"].is_string());
    // The refused call never reached the route, so it saw only two calls, and the user id came
    // from the token, not from the body.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], "11111111-1111-4111-8111-111111111111");

    // Another user has a bucket of their own.
    auto other = core::Principal::user("33333333-3333-4333-8333-333333333333", "1", nlohmann::json::object());
    // This overload takes the principal directly; a fresh user starts with a full bucket and is
    // let through.
    EXPECT_EQ(server.handle(request, other).status, 200);
}

TEST(ApiFrame, ARouteThatThrowsStillAnswersJson) {
    api::Server server({});
    server.add_route("/boom", [](const api::Call&) -> http::Response { throw std::runtime_error("db down"); });
    auto reply = server.handle(post("/boom", "{}"), fake_verify);
    EXPECT_EQ(reply.status, 500);
    EXPECT_TRUE(body_of(reply)["error"].is_string());
    // The exception's text must not reach the reply body.
    EXPECT_EQ(reply.body.find("db down"), std::string::npos);
}

TEST(ApiFrame, ChecklistsComeFromTheBuiltInSuggesterForTheNamedEvent) {
    auto server = api::make_server(api::Settings{});
    struct Case {
        const char* prompt;
        const char* event_name;
        const char* expect; // a word of a useful item
    } cases[] = {
        {"casual, evening, for 30 people", "Sam's Birthday", "cake"}, // the occasion named only by the event
        {"a backyard 40th birthday party for 30 people", "Sam", "guest"},
        {"lots of work to prepare", "Company offsite", "date"}, // no occasion known: a general one
    };
    for (const auto& c : cases) {
        auto reply = server->handle(
            post("/generate", nlohmann::json{{"kind", "checklist"}, {"prompt", c.prompt}, {"eventName", c.event_name}}.dump()),
            fake_verify);
        ASSERT_EQ(reply.status, 200) << reply.body;
        auto list = body_of(reply)["suggestions"];
        ASSERT_TRUE(list.is_array() && list.size() >= 5) << reply.body;
        std::string names;
        for (auto& s : list) {
            // Checklist items are all one-time, and urgency must be one of the three values the
            // contract allows.
            EXPECT_EQ(s["frequency"], "One-time") << s.dump();
            EXPECT_TRUE(s["urgency"] == "Low" || s["urgency"] == "Medium" || s["urgency"] == "High") << s.dump();
            names += s["name"].get<std::string>() + "|";
        }
        // Names are joined with "|" and lowercased so a word can be found in any item regardless
        // of case.
        for (auto& ch : names) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        EXPECT_NE(names.find(c.expect), std::string::npos) << c.prompt << " -> " << names;
        // Task suggestions of the same words would be business tasks; a checklist never is.
        EXPECT_EQ(names.find("inbox"), std::string::npos) << names;
    }
}

TEST(SupportTicketRoute, AnswersOkToATextSubjectAndRefusesOtherBodiesAsJson) {
    auto server = api::make_server({});
    struct Case {
        const char* what;
        http::Request request;
        int status;
    };
    const std::vector<Case> cases = {
        {"a subject", post("/notify-support-ticket", R"({"subject":"Streak reset"})"), 200},
        {"an empty subject", post("/notify-support-ticket", R"({"subject":""})"), 200},
        {"no subject", post("/notify-support-ticket", "{}"), 400},
        {"a number", post("/notify-support-ticket", R"({"subject":42})"), 400},
        {"null", post("/notify-support-ticket", R"({"subject":null})"), 400},
        {"signed out", post("/notify-support-ticket", R"({"subject":"x"})", ""), 401},
        {"the anonymous key", post("/notify-support-ticket", R"({"subject":"x"})", "anon-key"), 401},
        {"not JSON", post("/notify-support-ticket", "subject=x"), 400},
    };
    for (const auto& c : cases) {
        auto r = server->handle(c.request, fake_verify);
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body;
        EXPECT_EQ(header(r, "Content-Type"), "application/json") << c.what;
        auto body = body_of(r);
        if (c.status == 200)
            EXPECT_EQ(body, nlohmann::json({{"ok", true}})) << c.what;
        else
            EXPECT_TRUE(body.contains("error")) << c.what << ": " << r.body;
    }
}

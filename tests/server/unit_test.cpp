// The pure pieces: JWT, base64url, TOTP and its window, query and path decoding, redirect rules,
// static path resolution, settings text, the text of an outgoing mail.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <fstream>
#include <set>
#include <thread>
#include <vector>

#include "core/base64url.h"
#include "core/jwt.h"
#include "core/log.h"
#include "auth/redirects.h"
#include "core/token_verifier.h"
#include "auth/totp.h"
#include "config/settings.h"
#include "http/client_address.h"
#include "http/client_json.h"
#include "http/host_check.h"
#include "http/static_files.h"
#include "http/transport.h"
#include "http/url.h"
#include "mail/mailbox.h"
#include "mail/mailer.h"
#include "temp_dir.h"

using namespace vantry;

namespace {
const std::string secret = "a-test-secret-that-is-long-enough-0123456789";
}

TEST(Jwt, SignedTokensVerifyAndEveryTamperingFails) {
    nlohmann::json payload = {{"sub", "u1"}, {"role", "authenticated"}, {"exp", 2000}};
    auto token = core::jwt_sign(payload, secret);
    EXPECT_EQ(token.find('='), std::string::npos);
    auto ok = core::jwt_verify(token, secret, 1000);
    ASSERT_TRUE(ok.payload);
    EXPECT_EQ((*ok.payload)["sub"], "u1");

    EXPECT_EQ(core::jwt_verify(token, "another-secret", 1000).error, core::JwtError::bad_signature);
    EXPECT_EQ(core::jwt_verify(token, secret, 2000).error, core::JwtError::expired);

    auto dot1 = token.find('.'), dot2 = token.rfind('.');
    auto forged_payload = core::base64url_encode(R"({"sub":"u2","role":"authenticated","exp":2000})");
    EXPECT_EQ(core::jwt_verify(token.substr(0, dot1 + 1) + forged_payload + token.substr(dot2), secret, 1000).error,
              core::JwtError::bad_signature);
    for (const char* header : {R"({"alg":"none","typ":"JWT"})", R"({"alg":"HS512","typ":"JWT"})", R"({"typ":"JWT"})"}) {
        auto t = core::base64url_encode(header) + token.substr(dot1);
        EXPECT_EQ(core::jwt_verify(t, secret, 1000).error, core::JwtError::bad_algorithm) << header;
    }
    auto no_exp = core::jwt_sign({{"role", "anon"}}, secret);
    EXPECT_FALSE(core::jwt_verify(no_exp, secret, 1000).payload);
}

TEST(TokenVerifier, ARememberedTokenIsStillRefusedOnceExpiredAndOthersAreCheckedInFull) {
    core::TokenVerifier v(secret);
    auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    nlohmann::json claims = {{"sub", "u1"}, {"role", "authenticated"}, {"session_id", "s1"}, {"exp", now + 1}};
    auto token = core::jwt_sign(claims, secret);
    ASSERT_TRUE(v.verify(token));
    auto again = v.verify(token);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->user_id, "u1");
    // Another signature over the same claims is not the remembered token.
    EXPECT_FALSE(v.verify(token.substr(0, token.rfind('.') + 1) +
                          core::jwt_sign(claims, "another-secret-of-enough-length").substr(token.rfind('.') + 1)));
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    core::VerifyFailure why;
    EXPECT_FALSE(v.verify(token, &why));
    EXPECT_EQ(why.message, "invalid JWT: token is expired");
}

TEST(Jwt, MalformedTokensAreRefused) {
    auto token = core::jwt_sign({{"exp", 2000}}, secret);
    const std::string cases[] = {
        "", "a.b", "a.b.c.d", token + "=", token + ".x", "!!.??.**", token.substr(0, token.size() - 1) + "A="};
    for (const auto& t : cases) EXPECT_FALSE(core::jwt_verify(t, secret, 1000).payload) << t;
}

TEST(Jwt, AnonymousKeyHasTheClientsExpectedShapeAndRole) {
    auto key = core::make_anon_key(secret);
    auto d1 = key.find('.'), d2 = key.rfind('.');
    EXPECT_EQ(d1, 36u);
    EXPECT_EQ(d2 - d1 - 1, 127u);
    EXPECT_EQ(key.size() - d2 - 1, 43u);
    auto r = core::jwt_verify(key, secret, 1800000000);
    ASSERT_TRUE(r.payload);
    EXPECT_EQ((*r.payload)["role"], "anon");
    EXPECT_EQ(key, core::make_anon_key(secret)) << "stable for one secret";
    EXPECT_NE(key, core::make_anon_key(secret + "x"));
}

TEST(Base64url, RoundTripsAndRejectsNonCanonicalText) {
    for (const std::string& s :
         std::vector<std::string>{"", "f", "fo", "foo", "foob", "fooba", "foobar", std::string("\0\xff\xfe", 3)})
        EXPECT_EQ(core::base64url_decode(core::base64url_encode(s)), s);
    EXPECT_EQ(core::base64url_encode("\xfb\xff"), "-_8");
    for (const char* bad : {"Zg=", "Z", "Zh", "a+b/", "ab cd"}) EXPECT_FALSE(core::base64url_decode(bad)) << bad;
}

TEST(Totp, MatchesTheStandardVectors) {
    const std::string key = "12345678901234567890"; // RFC 6238, SHA-1
    const std::pair<long long, const char*> vectors[] = {
        {59, "287082"}, {1111111109, "081804"}, {1111111111, "050471"}, {1234567890, "005924"}, {2000000000, "279037"}};
    for (auto [t, code] : vectors) EXPECT_EQ(auth::totp_code(key, auth::totp_step(t)), code) << t;
    EXPECT_EQ(auth::base32_encode(key), "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ");
    EXPECT_EQ(auth::base32_decode("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ"), key);
}

TEST(Totp, AcceptsOneStepEitherSideAndReportsWhichStep) {
    const std::string key = auth::totp_new_secret();
    const long long now = 1800000015, step = auth::totp_step(now);
    for (int offset : {-1, 0, 1}) {
        auto m = auth::totp_match(key, auth::totp_code(key, step + offset), now);
        ASSERT_TRUE(m) << offset;
        EXPECT_EQ(*m, step + offset);
    }
    for (int offset : {-3, -2, 2, 3}) EXPECT_FALSE(auth::totp_match(key, auth::totp_code(key, step + offset), now)) << offset;
    for (const char* bad : {"", "12345", "1234567", "12a456", " 12345"}) EXPECT_FALSE(auth::totp_match(key, bad, now)) << bad;
}

TEST(ClientJson, DepthAndSizeAreCheckedBeforeATreeIsBuilt) {
    using Refusal = http::ClientJson::Refusal;
    auto nested = [](std::size_t n, char open, char close) { return std::string(n, open) + std::string(n, close); };
    struct Case {
        std::string text;
        Refusal refusal;
    } cases[] = {
        {R"({"a":[1,{"b":null}],"c":"x"})", Refusal::none},
        {nested(64, '[', ']'), Refusal::none},
        {nested(65, '[', ']'), Refusal::too_deep},
        {std::string(1 << 20, '['), Refusal::too_deep},       // unclosed, refused by its depth alone
        {"\"" + std::string(100, '[') + "\"", Refusal::none}, // brackets in a string do not nest
        {R"(["\"[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["])", Refusal::none},
        {"{\"a\":", Refusal::invalid},
        {"", Refusal::invalid},
    };
    for (const auto& c : cases) {
        auto parsed = http::parse_client_json(c.text);
        EXPECT_EQ(parsed.refusal, c.refusal) << c.text.substr(0, 80);
        EXPECT_EQ(parsed.value.is_discarded(), c.refusal != Refusal::none);
    }
    EXPECT_EQ(http::parse_client_json("[1,2]", {64, 4}).refusal, Refusal::too_large);
    EXPECT_EQ(http::parse_client_json(nested(5, '{', '}'), {4, 1024}).refusal, Refusal::too_deep);
    EXPECT_FALSE(http::parse_client_json("[[[", {2, 1024}).message().empty());
}

TEST(ClientAddress, OnlyATrustedProxyMayNameTheClient) {
    struct Case {
        std::string peer;
        std::optional<std::string> forwarded;
        std::vector<std::string> trusted;
        std::string client;
    };
    const std::vector<Case> cases = {
        {"203.0.113.5", "198.51.100.1", {}, "203.0.113.5"},           // no proxy trusted
        {"203.0.113.5", "198.51.100.1", {"10.0.0.1"}, "203.0.113.5"}, // peer is not the proxy
        {"10.0.0.1", std::nullopt, {"10.0.0.1"}, "10.0.0.1"},         // proxy names nobody
        {"10.0.0.1", "198.51.100.1", {"10.0.0.1"}, "198.51.100.1"},
        {"10.0.0.1", "6.6.6.6, 198.51.100.1", {"10.0.0.1"}, "198.51.100.1"},              // a forged left entry
        {"10.0.0.1", "198.51.100.1, 10.0.0.2", {"10.0.0.1", "10.0.0.2"}, "198.51.100.1"}, // two proxies
        {"10.0.0.1", "10.0.0.2", {"10.0.0.1", "10.0.0.2"}, "10.0.0.2"},
        {"10.0.0.1", " , ", {"10.0.0.1"}, "10.0.0.1"},
        // an IPv6 client is its /64, however it picks the rest of its address
        {"2001:db8:1:2::5", std::nullopt, {}, "2001:db8:1:2::/64"},
        {"10.0.0.1", "2001:db8:1:2:aaaa:bbbb:cccc:dddd", {"10.0.0.1"}, "2001:db8:1:2::/64"},
    };
    for (const auto& c : cases) {
        vantry::http::Request r;
        r.remote_address = c.peer;
        if (c.forwarded) r.headers["x-forwarded-for"] = *c.forwarded;
        EXPECT_EQ(vantry::http::client_address(r, c.trusted), c.client) << c.peer << " " << c.forwarded.value_or("-");
    }
}

TEST(Url, DecodesFormEncodingAndRejectsBrokenEscapes) {
    EXPECT_EQ(http::percent_decode("a+b%20c%2B", true), "a b c+");
    EXPECT_EQ(http::percent_decode("a+b", false), "a+b");
    EXPECT_EQ(http::percent_decode("%C3%A9", true), "\xc3\xa9");
    for (const char* bad : {"%", "%2", "%zz", "a%0", "%00"}) EXPECT_FALSE(http::percent_decode(bad, true)) << bad;

    auto q = http::parse_query("select=id%2Cname&a=neq.x+y&flag&=v&&b=");
    ASSERT_TRUE(q);
    std::vector<std::pair<std::string, std::string>> want = {
        {"select", "id,name"}, {"a", "neq.x y"}, {"flag", ""}, {"", "v"}, {"b", ""}};
    EXPECT_EQ(*q, want);
    EXPECT_FALSE(http::parse_query("a=%zz"));
    EXPECT_EQ(http::query_param("redirect_to=http%3A%2F%2Fa%3A1%2Fx%3Fy%3D1", "redirect_to"), "http://a:1/x?y=1");
}

TEST(Url, TargetsSplitIntoDecodedPathAndRawQuery) {
    auto t = http::split_target("/storage/v1/object/b/me%20here.png?x=a+b#frag");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->first, "/storage/v1/object/b/me here.png");
    EXPECT_EQ(t->second, "x=a+b");
    for (const char* bad : {"", "relative", "/%zz", "/a%00b", "http://host/x"}) EXPECT_FALSE(http::split_target(bad)) << bad;
}

TEST(Redirects, OnlyAllowedAddressesAndWhatLiesBelowThem) {
    const std::vector<std::string> allowed = {"http://127.0.0.1:54380/", "vantry://app"};
    const std::pair<const char*, bool> cases[] = {{"http://127.0.0.1:54380", true},
                                                  {"http://127.0.0.1:54380/", true},
                                                  {"http://127.0.0.1:54380/welcome?x=1", true},
                                                  {"http://127.0.0.1:54380#x", true},
                                                  {"vantry://app", true},
                                                  {"vantry://app/index.html", true},
                                                  {"http://127.0.0.1:543801", false},
                                                  {"http://127.0.0.1:54380.evil.test", false},
                                                  {"http://127.0.0.1:54380@evil.test", false},
                                                  {"https://127.0.0.1:54380", false},
                                                  {"vantry://apple", false},
                                                  {"http://evil.test/?http://127.0.0.1:54380", false},
                                                  {"", false},
                                                  {"http://127.0.0.1:54380/ x", false},
                                                  {"http://127.0.0.1:54380\\@evil.test", false}};
    for (auto [r, ok] : cases) EXPECT_EQ(auth::redirect_allowed(r, allowed), ok) << r;
}

TEST(StaticFiles, ResolvesInsideTheFolderOnly) {
    namespace fs = std::filesystem;
    testsupport::TempDir tmp("vantry-static");
    const auto& root = tmp.path();
    fs::create_directories(root / "site" / "assets");
    std::ofstream(root / "site" / "index.html") << "index";
    std::ofstream(root / "site" / "assets" / "a.js") << "js";
    std::ofstream(root / "secret.txt") << "secret";
    fs::create_symlink(root / "secret.txt", root / "site" / "link.txt");
    http::StaticFiles files((root / "site").string());
    auto site = fs::canonical(root / "site").string();
    EXPECT_EQ(files.resolve("/"), site + "/index.html");
    EXPECT_EQ(files.resolve("/assets/a.js"), site + "/assets/a.js");
    EXPECT_EQ(files.resolve("/assets"), std::nullopt) << "a folder without index.html";
    for (const char* bad : {"/../secret.txt", "/assets/../../secret.txt", "/link.txt", "/missing.js", "assets/a.js"})
        EXPECT_FALSE(files.resolve(bad)) << bad;

    http::Request req;
    req.method = "GET";
    req.path = "/some/page";
    auto res = files.serve(req);
    EXPECT_EQ(res.status, 200);
    EXPECT_EQ(res.body, "index");
}

TEST(Settings, ParsesTheSettingsFileText) {
    auto m = config::parse_settings_text("# comment\nA=1\n  B = two words \nexport C=\"quoted\"\nD='x=y'\nbroken line\n");
    EXPECT_EQ(m.size(), 4u);
    EXPECT_EQ(m["A"], "1");
    EXPECT_EQ(m["B"], "two words");
    EXPECT_EQ(m["C"], "quoted");
    EXPECT_EQ(m["D"], "x=y");
    EXPECT_EQ(config::split_list(" http://a:1/ , vantry://app,,"), (std::vector<std::string>{"http://a:1", "vantry://app"}));
}

TEST(Settings, StorageAndModelSettingsHaveSafeDefaultsAndBadValuesAreNamed) {
    auto s = config::load({});
    EXPECT_TRUE(s.storage_dir.ends_with("/co.coravelco.vantry/backend/storage")) << s.storage_dir;
    EXPECT_TRUE(s.model_url.empty());
    EXPECT_EQ(s.storage_max_body_bytes, 12u << 20);
    auto set = config::load({{"VANTRY_STORAGE_DIR", "/srv/files"},
                             {"VANTRY_MODEL_URL", "http://127.0.0.1:9/v1/chat"},
                             {"VANTRY_MODEL_TIMEOUT_MS", "1500"}});
    EXPECT_EQ(set.storage_dir, "/srv/files");
    EXPECT_EQ(set.model_timeout_ms, 1500);
    const std::pair<const char*, const char*> bad[] = {
        {"VANTRY_MODEL_URL", "file:///etc/passwd"},
        {"VANTRY_MODEL_TIMEOUT_MS", "soon"},
        {"VANTRY_STORAGE_SIGNING_SECRET", "short"},
        {"VANTRY_STORAGE_MAX_BODY_BYTES", "-1"},
    };
    for (const auto& [name, value] : bad) {
        try {
            config::load({{name, value}});
            ADD_FAILURE() << name << " accepted " << value;
        } catch (const std::runtime_error& e) { EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what(); }
    }
}

TEST(Settings, DefaultsFollowTheListenAddressAndBadNumbersAreNamed) {
    auto s = config::load({{"VANTRY_HOST", "127.0.0.1"}, {"VANTRY_PORT", "5000"}});
    EXPECT_EQ(s.public_url, "http://127.0.0.1:5000");
    EXPECT_EQ(s.allowed_origins, (std::vector<std::string>{"http://127.0.0.1:5000", "vantry://app"}));
    EXPECT_EQ(s.allowed_redirects, s.allowed_origins);
    try {
        config::load({{"VANTRY_PORT", "80x"}});
        FAIL();
    } catch (const std::runtime_error& e) { EXPECT_NE(std::string(e.what()).find("VANTRY_PORT"), std::string::npos); }
}

TEST(HostCheck, OnlyThePublicHostLoopbackNamesAndNamedHostsAreAnswered) {
    const http::HostCheck check("https://plan.example.com/base", {"proxy.internal", "edge.example:8443"});
    const http::HostCheck plain("http://127.0.0.1:54380", {});
    struct Case {
        const http::HostCheck* check;
        std::optional<std::string> host;
        bool answered;
    };
    const std::vector<Case> cases = {
        {&check, "plan.example.com", true}, // the scheme's default port left out
        {&check, "plan.example.com:443", true},
        {&check, "PLAN.Example.COM.", true},
        {&check, "plan.example.com:8443", false},
        {&check, "plan.example.com.evil.test", false},
        {&check, "evil.test", false},
        {&check, "proxy.internal:9000", true}, // named without a port: any port
        {&check, "edge.example:8443", true},
        {&check, "edge.example", false},
        {&check, "127.0.0.1:54380", true},
        {&check, "127.1.2.3", true},
        {&check, "localhost:1", true},
        {&check, "[::1]:54380", true},
        {&check, "127.0.0.1.evil.test", false},
        {&check, "localhost.evil.test:54380", false},
        {&check, "[::2]:54380", false},
        {&check, "127.0.0.1, evil.test", false}, // two Host headers, joined
        {&check, "evil.test:54380:1", false},
        {&check, "", false},
        {&check, std::nullopt, false},
        {&plain, "127.0.0.1:54380", true},
        {&plain, "attacker.example:54380", false},
    };
    for (const auto& c : cases) {
        http::Request r;
        if (c.host) r.headers["host"] = *c.host;
        EXPECT_EQ(c.check->allowed(r), c.answered) << c.host.value_or("(none)");
    }
}

TEST(Mailbox, AnswersOnlyALoopbackHostFromALoopbackPeer) {
    mail::Mailbox box(3);
    box.send({"a@example.com", "Sign in", "text", "", "link", "123456"});
    struct Case {
        std::string peer, host;
        int status;
    };
    for (const auto& c : std::vector<Case>{{"127.0.0.1", "127.0.0.1:5", 200},
                                           {"127.0.0.1", "localhost:5", 200},
                                           {"::1", "[::1]:5", 200},
                                           {"127.0.0.1", "attacker.example:5", 404},
                                           {"127.0.0.1", "plan.example.com", 404},
                                           {"192.0.2.1", "127.0.0.1:5", 404}}) {
        http::Request r;
        r.method = "GET";
        r.path = "/messages";
        r.remote_address = c.peer;
        r.headers["host"] = c.host;
        EXPECT_EQ(box.handle(r).status, c.status) << c.peer << " " << c.host;
    }
}

TEST(Mailbox, KeepsItsMailAcrossARestartAndShowsWhenEachWasSent) {
    testsupport::TempDir tmp("vantry-mailbox");
    const auto dir = tmp.path() / "box"; // not there yet: the mailbox makes it
    const auto file = (dir / "mailbox.jsonl").string();
    http::Request list;
    list.method = "GET";
    list.path = "/messages";
    list.remote_address = "127.0.0.1";
    {
        mail::Mailbox box(3, file);
        for (int k = 1; k <= 8; ++k)
            box.send({"a@example.com", "Sign in " + std::to_string(k), "text", "", "link", std::to_string(k)});
    }
    EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    mail::Mailbox again(3, file);
    auto kept = nlohmann::json::parse(again.handle(list).body);
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept[0]["code"], "8");
    EXPECT_EQ(kept[2]["code"], "6");
    EXPECT_GT(kept[0]["sent_at"].get<long long>(), 1700000000);
    again.send({"a@example.com", "Sign in 9", "text", "", "link", "9"});
    auto next = nlohmann::json::parse(again.handle(list).body);
    EXPECT_EQ(next[0]["code"], "9");
    EXPECT_GT(next[0]["id"].get<long long>(), kept[0]["id"].get<long long>());

    http::Request page = list;
    page.path = "/";
    auto html = again.handle(page).body;
    EXPECT_NE(html.find(" UTC</time>"), std::string::npos) << html;
}

// No lone CR or LF reaches the SMTP server: each becomes CRLF (a "\r.\r\n" some relays take for the
// end of the data then stands as a line of its own). Dots are left for the transfer library to stuff.
TEST(Mailer, EveryLineEndingBecomesCrlfAndDotsAreNotStuffedHere) {
    for (const auto& [text, want] :
         std::vector<std::pair<std::string, std::string>>{{"", "\r\n"},
                                                          {"a", "a\r\n"},
                                                          {"a\n", "a\r\n"},
                                                          {"a\r\n", "a\r\n"},
                                                          {"a\rb", "a\r\nb\r\n"},
                                                          {"a\n\rb", "a\r\n\r\nb\r\n"},
                                                          {"a\r\r\nb\n\n", "a\r\n\r\nb\r\n\r\n"},
                                                          {"x\r.\r\nMAIL FROM:<x@evil>", "x\r\n.\r\nMAIL FROM:<x@evil>\r\n"},
                                                          {".hidden\n..two", ".hidden\r\n..two\r\n"}})
        EXPECT_EQ(mail::crlf_lines(text), want) << nlohmann::json(text).dump();

    mail::Mail m{"to@example.com", "Hi", "x\r.\r\nMAIL FROM:<x@evil>\n.hidden\rend", "<p>a</p>\r<p>.b</p>\n", "", ""};
    auto mime = mail::render_mime(m, "Vantry <no-reply@vantry.example>", "Thu, 01 Jan 2026 00:00:00 +0000");
    for (std::size_t i = 0; i < mime.size(); ++i) {
        if (mime[i] == '\r') { EXPECT_EQ(mime[i + 1], '\n') << "lone CR at " << i; }
        if (mime[i] == '\n') { EXPECT_EQ(mime[i - 1], '\r') << "lone LF at " << i; }
    }
    EXPECT_NE(mime.find("\r\nx\r\n.\r\nMAIL FROM:<x@evil>\r\n.hidden\r\nend\r\n"), std::string::npos) << mime;
    EXPECT_NE(mime.find("\r\n<p>a</p>\r\n<p>.b</p>\r\n"), std::string::npos) << mime;
    EXPECT_EQ(mime.find(".."), std::string::npos) << mime;
}

// A subject outside printable ASCII goes out as RFC 2047 words of UTF-8 on lines of at most 76
// characters, none splitting a character; a plain one as it is.
TEST(Mailer, SubjectsOutsidePrintableAsciiAreEncodedWords) {
    EXPECT_EQ(mail::header_text("Ada invited you to join Fish & Chips on Vantry"),
              "Ada invited you to join Fish & Chips on Vantry");
    auto decode = [](const std::string& header) {
        std::string text;
        std::size_t start = 0;
        for (;;) {
            auto end = header.find("\r\n ", start);
            auto word = header.substr(start, end == std::string::npos ? std::string::npos : end - start);
            EXPECT_LE(word.size() + (start == 0 ? std::string("Subject: ").size() : 1), 76u) << word;
            EXPECT_EQ(word.rfind("=?UTF-8?B?", 0), 0u) << word;
            EXPECT_EQ(word.substr(word.size() - 2), "?=") << word;
            auto b64 = word.substr(10, word.size() - 12);
            std::string bytes(b64.size(), '\0');
            int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                                    reinterpret_cast<const unsigned char*>(b64.data()), static_cast<int>(b64.size()));
            EXPECT_GT(n, 0) << word;
            bytes.resize(static_cast<std::size_t>(n) - std::count(b64.begin(), b64.end(), '='));
            EXPECT_NE(static_cast<unsigned char>(bytes[0]) & 0xc0, 0x80) << "a word starts inside a character: " << word;
            text += bytes;
            if (end == std::string::npos) return text;
            start = end + 3;
        }
    };
    std::string long_one;
    for (int i = 0; i < 12; ++i) long_one += "Café ✓ — 🍣 ünï ";
    for (const std::string& subject : {std::string("Café"), std::string("Ada invited you to join Crème brûlée 🍮 on Vantry"),
                                       long_one, std::string("looks =?UTF-8?B?eA==?= encoded"), std::string("tab\there")}) {
        auto header = mail::header_text(subject);
        for (unsigned char c : header) EXPECT_LT(c, 0x80) << header;
        EXPECT_EQ(decode(header), subject) << header;
    }
}

// The log writes each call as one whole line while several threads write at once, and keeps a
// database error's detail on that line.
TEST(Log, EachCallIsOneWholeLine) {
    const auto path = std::filesystem::temp_directory_path() / ("vantry-log-test-" + std::to_string(::getpid()));
    std::FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fflush(stderr);
    const int saved = ::dup(2);
    ASSERT_GE(saved, 0);
    ASSERT_GE(::dup2(::fileno(file), 2), 0);
    const std::string body(4000, 'x');
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([&body, t] {
            for (int i = 0; i < 100; ++i) core::log("area", t, ':', i, ' ', body);
        });
    for (auto& w : writers) w.join();
    core::log("realtime", "cannot connect: ", "connection failed\n\tIs the server running?\n");
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    std::fclose(file);

    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::filesystem::remove(path);
    ASSERT_EQ(lines.size(), 401u);
    std::set<std::string> expected, got(lines.begin(), lines.end() - 1);
    for (int t = 0; t < 4; ++t)
        for (int i = 0; i < 100; ++i) expected.insert("area: " + std::to_string(t) + ':' + std::to_string(i) + ' ' + body);
    EXPECT_TRUE(got == expected) << "lines were cut or mixed";
    EXPECT_EQ(lines.back(), "realtime: cannot connect: connection failed \tIs the server running?");
}

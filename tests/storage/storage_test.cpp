/*
 * Integration tests that run the storage service's request handler against a real PostgreSQL
 * database and a per-test directory on disk. Every request goes through call(), which opens a
 * transaction on the server's own login as either anon or an authenticated user. It hands the
 * request to the service, commits only when the reply is below 400 and commit is wanted, and then
 * passes that outcome to the reply's finish callback. The superuser connection resets rows and
 * sets up each scene. stored_files() and row counts confirm that refused or rolled-back requests
 * leave nothing behind. Failures come back as HTTP 400 with the real code as the string statusCode
 * in the JSON body.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <thread>

#include "database.h"
#include "storage/storage.h"

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// User ids in UUID form, used both as the JWT sub claim and as the first folder of avatar object
// names; the tests expect a user may write only under a folder named by their own id.
const std::string alice = "aaaaaaaa-0000-4000-8000-000000000001";
const std::string bob = "bbbbbbbb-0000-4000-8000-000000000002";

using Request = vantry::http::Request;
using Response = vantry::http::Response;

// Exact, case-sensitive match on the name; an absent header gives an empty string, so an
// expectation on it fails rather than throwing.
std::string header(const Response& r, const std::string& name) {
    for (auto& [k, v] : r.headers)
        if (k == name) return v;
    return {};
}

// This boundary must match the one written into the content-type header in upload(); the body
// holds a cacheControl field and one file part with an empty field name.
std::string multipart(const std::string& filename, const std::string& type, const std::string& bytes) {
    const std::string b = "----formdata-undici-063810909534";
    return "--" + b + "\r\nContent-Disposition: form-data; name=\"cacheControl\"\r\n\r\n3600\r\n--" + b +
           "\r\nContent-Disposition: form-data; name=\"\"; filename=\"" + filename + "\"\r\nContent-Type: " + type + "\r\n\r\n" +
           bytes + "\r\n--" + b + "--\r\n";
}

// The form's filename is always me.jpg, so the stored object name can only come from the path; the
// type argument becomes the file part's Content-Type.
Request upload(const std::string& object, const std::string& bytes, bool upsert, const std::string& type = "image/jpeg") {
    Request r;
    r.method = "POST";
    r.path = "/object/avatars/" + object;
    r.headers["content-type"] = "multipart/form-data; boundary=----formdata-undici-063810909534";
    r.headers["x-upsert"] = upsert ? "true" : "false";
    r.body = multipart("me.jpg", type, bytes);
    return r;
}

// The query is passed without a leading '?', for example the token=... part cut from a signed URL.
Request get(const std::string& path, const std::string& query = "") {
    Request r;
    r.method = "GET";
    r.path = path;
    r.query = query;
    return r;
}

class StorageTest : public ::testing::Test {
protected:
    // If REQUIRE_PG skips the test, SetUp returns early and dir_ stays empty, which TearDown
    // checks before removing anything.
    void SetUp() override {
        REQUIRE_PG();
        conn_ = pgtest::shared_database().connect();
        // A second connection as the authenticator login, so requests run with the server's
        // limited rights and not as superuser.
        server_conn_ = pgtest::Conn(PQconnectdb(pgtest::shared_database().url("authenticator").c_str()));
        ASSERT_EQ(PQstatus(server_conn_.get()), CONNECTION_OK) << PQerrorMessage(server_conn_.get());
        // Tests of one process share the database: start each from the migrated state.
        pgtest::run(conn_.get(), "delete from storage.objects; delete from auth.users;"
                                 "update storage.buckets set file_size_limit = 10485760");
        // The process id and test name keep parallel processes and separate tests out of each
        // other's directory; remove_all clears leftovers from an earlier run that reused the same
        // pid.
        dir_ = fs::temp_directory_path() / ("vantry-storage-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // Signed addresses in SignedAddressesAreCheckedAndExpire are made and checked with this
        // secret.
        service_ = std::make_unique<vantry::storage::Service>(vantry::storage::Settings{dir_, "test-signing-secret"});
    }
    void TearDown() override {
        if (!dir_.empty()) fs::remove_all(dir_);
    }

    // One request as the transport runs it: its own transaction as the caller, committed on success.
    Response call(const std::string& user, const Request& request, bool commit = true) {
        // An empty user means an anonymous caller whose claims carry only the anon role.
        if (user.empty())
            pgtest::begin_as(server_conn_.get(), "anon", R"({"role":"anon"})");
        else
            pgtest::begin_as(server_conn_.get(), "authenticated", pgtest::user_claims(user));
        auto out = service_->handle(server_conn_.get(), request);
        // Every refusal in these tests is a 400, so refused requests always roll back; finish runs
        // after commit or rollback and learns which one happened.
        bool committed = out.response.status < 400 && commit;
        pgtest::run(server_conn_.get(), committed ? "commit" : "rollback");
        if (out.finish) out.finish(committed);
        return out.response;
    }

    // Counts regular files at any depth, because objects live in nested folders; directories are
    // not counted.
    std::size_t stored_files() const {
        std::size_t n = 0;
        for (auto& e : fs::recursive_directory_iterator(dir_))
            if (e.is_regular_file()) ++n;
        return n;
    }

    pgtest::Conn conn_;        // superuser, for setting the scene
    pgtest::Conn server_conn_; // the server's own login
    fs::path dir_;
    std::unique_ptr<vantry::storage::Service> service_;
};

} // namespace

TEST_F(StorageTest, UploadUpsertAndReadBackWithTheStoredType) {
    auto first = call(alice, upload(alice + "/one.jpg", "JPEG-1", true));
    ASSERT_EQ(first.status, 200) << first.body;
    auto reply = json::parse(first.body);
    EXPECT_EQ(reply["Key"], "avatars/" + alice + "/one.jpg");
    ASSERT_TRUE(reply["Id"].is_string());

    // Upsert replaces the bytes and keeps one file on disk.
    auto second = call(alice, upload(alice + "/one.jpg", "JPEG-2-longer", true));
    ASSERT_EQ(second.status, 200) << second.body;
    // Upsert keeps the object's Id: the second upload replaces the same row instead of adding one.
    EXPECT_EQ(json::parse(second.body)["Id"], reply["Id"]);
    EXPECT_EQ(stored_files(), 1u);

    auto mine = call(alice, get("/object/avatars/" + alice + "/one.jpg"));
    ASSERT_EQ(mine.status, 200) << mine.body;
    EXPECT_EQ(mine.body, "JPEG-2-longer");
    EXPECT_EQ(header(mine, "Content-Type"), "image/jpeg");

    // The public address needs no token at all.
    auto pub = call("", get("/object/public/avatars/" + alice + "/one.jpg"));
    ASSERT_EQ(pub.status, 200) << pub.body;
    EXPECT_EQ(pub.body, "JPEG-2-longer");
    EXPECT_EQ(header(pub, "Content-Type"), "image/jpeg");
    EXPECT_EQ(header(pub, "X-Content-Type-Options"), "nosniff");

    // Without upsert an existing name is a duplicate, and the stored bytes stay.
    auto dup = call(alice, upload(alice + "/one.jpg", "JPEG-3", false));
    EXPECT_EQ(dup.status, 400);
    // The HTTP status is 400 while the body's statusCode string carries 409 for the duplicate.
    EXPECT_EQ(json::parse(dup.body)["statusCode"], "409");
    EXPECT_EQ(call("", get("/object/public/avatars/" + alice + "/one.jpg")).body, "JPEG-2-longer");
    EXPECT_EQ(stored_files(), 1u);

    // A raw body (not a form) takes its type from the header.
    Request raw;
    raw.method = "POST";
    raw.path = "/object/avatars/" + alice + "/pb-raw.jpg";
    raw.headers = {{"content-type", "image/png"}, {"x-upsert", "false"}, {"cache-control", "max-age=60"}};
    // The length is given explicitly because of the embedded NUL byte, which would otherwise end
    // the string after four bytes.
    raw.body = std::string("\x89PNG\0\x01", 6);
    ASSERT_EQ(call(alice, raw).status, 200);
    auto back = call(alice, get("/object/avatars/" + alice + "/pb-raw.jpg"));
    EXPECT_EQ(back.body, raw.body);
    EXPECT_EQ(header(back, "Content-Type"), "image/png");
    EXPECT_EQ(header(back, "Cache-Control"), "max-age=60");

    // update() is a PUT: it replaces an object that exists and refuses one that does not.
    Request put = upload(alice + "/one.jpg", "JPEG-PUT", false);
    put.method = "PUT";
    put.headers.erase("x-upsert");
    ASSERT_EQ(call(alice, put).status, 200);
    EXPECT_EQ(call(alice, get("/object/avatars/" + alice + "/one.jpg")).body, "JPEG-PUT");
    put.path = "/object/avatars/" + alice + "/never.jpg";
    EXPECT_EQ(json::parse(call(alice, put).body)["statusCode"], "404");
    // Two files remain, one.jpg and pb-raw.jpg; the refused PUT to never.jpg wrote nothing.
    EXPECT_EQ(stored_files(), 2u);

    auto missing = call(alice, get("/object/avatars/" + alice + "/missing.jpg"));
    EXPECT_EQ(missing.status, 400);
    EXPECT_EQ(json::parse(missing.body)["statusCode"], "404");
}

TEST_F(StorageTest, RefusedUploadsLeaveNoRowAndNoFile) {
    // A limit of 16 bytes makes the 17-byte case fail and the 16-byte upload at the end succeed.
    pgtest::run(conn_.get(), "update storage.buckets set file_size_limit = 16 where id = 'avatars'");
    struct Case {
        const char* what;
        std::string user;
        Request request;
        const char* status_code;
    };
    // The name contains byte 0x01, a control character that must be refused.
    auto control = upload(alice + "/a\x01.jpg", "x", true);
    std::vector<Case> cases{
        {"another user's folder", bob, upload(alice + "/x.jpg", "x", true), "403"},
        {"no signed-in user", "", upload(alice + "/x.jpg", "x", true), "403"},
        {"nested folder", alice, upload(alice + "/deeper/x.jpg", "x", true), "403"},
        {"dot-dot segment", alice, upload(alice + "/../" + bob + "/x.jpg", "x", true), "400"},
        {"dot-dot alone", alice, upload("..", "x", true), "400"},
        {"absolute name", alice, upload("/" + alice + "/x.jpg", "x", true), "400"},
        {"backslash", alice, upload(alice + "\\x.jpg", "x", true), "400"},
        {"control character", alice, control, "400"},
        {"empty folder", alice, upload(alice + "//x.jpg", "x", true), "400"},
        {"name too long", alice, upload(alice + "/" + std::string(1100, 'n') + ".jpg", "x", true), "400"},
        {"over the bucket's limit", alice, upload(alice + "/big.jpg", std::string(17, 'b'), true), "413"},
        {"type not allowed", alice, upload(alice + "/page.jpg", "<script>", true, "text/html"), "415"},
        {"no such bucket", alice,
         [&] {
             auto r = upload(alice + "/x.jpg", "x", true);
             r.path = "/object/nope/" + alice + "/x.jpg";
             return r;
         }(),
         "404"},
    };
    // Every case must give HTTP 400 with the expected statusCode. Parsing without exceptions turns
    // a non-JSON body into a failed is_object check instead of a thrown error.
    for (auto& c : cases) {
        auto reply = call(c.user, c.request);
        EXPECT_EQ(reply.status, 400) << c.what << ": " << reply.body;
        auto body = json::parse(reply.body, nullptr, false);
        ASSERT_TRUE(body.is_object()) << c.what;
        EXPECT_EQ(body["statusCode"], c.status_code) << c.what << ": " << reply.body;
        EXPECT_TRUE(body["message"].is_string()) << c.what;
    }
    // count(*) comes back as the text of the first cell, so "0" means no row survived any refused
    // case.
    EXPECT_EQ(pgtest::run(conn_.get(), "select count(*) from storage.objects"), "0");
    EXPECT_EQ(stored_files(), 0u);

    // Exactly at the limit is fine.
    EXPECT_EQ(call(alice, upload(alice + "/edge.jpg", std::string(16, 'b'), true)).status, 200);
}

TEST_F(StorageTest, ARolledBackUploadRemovesItsFile) {
    // The handler succeeds but call() rolls back and calls finish(false); the test expects the
    // written file to be gone as well as the row.
    auto reply = call(alice, upload(alice + "/gone.jpg", "bytes", true), /*commit=*/false);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(stored_files(), 0u);
    EXPECT_EQ(pgtest::run(conn_.get(), "select count(*) from storage.objects"), "0");
}

TEST_F(StorageTest, SecondFactorUsersNeedAnAal2Token) {
    // A verified second factor for alice makes her aal1 token insufficient. The requests are
    // driven by hand because call() always uses the default aal1 claims.
    pgtest::run(conn_.get(), "insert into auth.users (id, email) values ('" + alice +
                                 "', 'a@example.com');"
                                 "insert into auth.mfa_factors (user_id, status, secret) values ('" +
                                 alice + "', 'verified', 's')");
    pgtest::begin_as(server_conn_.get(), "authenticated", pgtest::user_claims(alice, "aal1"));
    auto refused = service_->handle(server_conn_.get(), upload(alice + "/x.jpg", "x", true));
    pgtest::run(server_conn_.get(), "rollback");
    // Same order as call(): end the transaction first, then tell finish the outcome.
    if (refused.finish) refused.finish(false);
    EXPECT_EQ(json::parse(refused.response.body)["statusCode"], "403");

    pgtest::begin_as(server_conn_.get(), "authenticated", pgtest::user_claims(alice, "aal2"));
    auto allowed = service_->handle(server_conn_.get(), upload(alice + "/x.jpg", "x", true));
    pgtest::run(server_conn_.get(), "commit");
    if (allowed.finish) allowed.finish(true);
    EXPECT_EQ(allowed.response.status, 200) << allowed.response.body;
}

TEST_F(StorageTest, SignedAddressesAreCheckedAndExpire) {
    ASSERT_EQ(call(alice, upload(alice + "/s.jpg", "SIGNED", true)).status, 200);
    ASSERT_EQ(call(alice, upload(alice + "/other.jpg", "OTHER", true)).status, 200);
    Request sign;
    sign.method = "POST";
    sign.path = "/object/sign/avatars/" + alice + "/s.jpg";
    sign.headers["content-type"] = "application/json";
    sign.body = R"({"expiresIn":60})";
    auto signed_reply = call(alice, sign);
    ASSERT_EQ(signed_reply.status, 200) << signed_reply.body;
    std::string url = json::parse(signed_reply.body)["signedURL"];
    // rfind with position 0 is a prefix test: the signed URL must start with the object's sign
    // path followed by ?token=.
    ASSERT_EQ(url.rfind("/object/sign/avatars/" + alice + "/s.jpg?token=", 0), 0u) << url;
    const std::string token_query = url.substr(url.find('?') + 1);

    auto fetched = call("", get("/object/sign/avatars/" + alice + "/s.jpg", token_query));
    ASSERT_EQ(fetched.status, 200) << fetched.body;
    EXPECT_EQ(fetched.body, "SIGNED");
    EXPECT_EQ(header(fetched, "Content-Type"), "image/jpeg");

    std::string tampered = token_query;
    // Changes the third-from-last character between A and B so the token always differs by one
    // character, and the signature check must fail.
    tampered[tampered.size() - 3] = tampered[tampered.size() - 3] == 'A' ? 'B' : 'A';
    EXPECT_EQ(call("", get("/object/sign/avatars/" + alice + "/s.jpg", tampered)).status, 400);
    // A valid token for s.jpg is refused for other.jpg, so the token is bound to its object path.
    EXPECT_EQ(call("", get("/object/sign/avatars/" + alice + "/other.jpg", token_query)).status, 400);
    EXPECT_EQ(call("", get("/object/sign/avatars/" + alice + "/s.jpg", "")).status, 400);

    // The second token has a lifetime of 1 second, and the sleep of 2100 ms waits more than twice
    // that before it is used.
    sign.body = R"({"expiresIn":1})";
    auto short_lived = json::parse(call(alice, sign).body)["signedURL"].get<std::string>();
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    auto expired = call("", get("/object/sign/avatars/" + alice + "/s.jpg", short_lived.substr(short_lived.find('?') + 1)));
    EXPECT_EQ(expired.status, 400);
    EXPECT_NE(expired.body.find("expired"), std::string::npos) << expired.body;
}

TEST_F(StorageTest, RemoveTakesOnlyWhatTheCallerMayRemove) {
    ASSERT_EQ(call(alice, upload(alice + "/r.jpg", "A", true)).status, 200);
    ASSERT_EQ(call(bob, upload(bob + "/r.jpg", "B", true)).status, 200);
    ASSERT_EQ(stored_files(), 2u);
    Request remove;
    remove.method = "DELETE";
    remove.path = "/object/avatars";
    remove.headers["content-type"] = "application/json";
    // Alice asks to remove her own object, bob's object and a traversal name; only her own is
    // removed, and the reply lists just that one.
    remove.body = json{{"prefixes", {alice + "/r.jpg", bob + "/r.jpg", "../etc/passwd"}}}.dump();
    auto reply = call(alice, remove);
    ASSERT_EQ(reply.status, 200) << reply.body;
    auto removed = json::parse(reply.body);
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0]["name"], alice + "/r.jpg");
    EXPECT_EQ(stored_files(), 1u);
    EXPECT_EQ(call("", get("/object/public/avatars/" + bob + "/r.jpg")).body, "B");
    // Once removed, the public address gives 400, the same way any missing object is reported.
    EXPECT_EQ(call("", get("/object/public/avatars/" + alice + "/r.jpg")).status, 400);
}

TEST_F(StorageTest, ChatAttachmentsGoOnlyIntoTheSendersFolderOfTheirOwnConversation) {
    const std::string conversation = "cccccccc-0000-4000-8000-000000000003";
    const std::string group = "dddddddd-0000-4000-8000-000000000004";
    // Alice and bob exist, but only alice belongs to the group that owns the conversation, so bob
    // has no place in it.
    pgtest::run(conn_.get(), "insert into auth.users (id, email) values ('" + alice + "', 'alice@example.test'), ('" + bob +
                                 "', 'bob@example.test');"
                                 "insert into public.groups (id, name, created_by) values ('" +
                                 group + "', 'G', '" + alice +
                                 "');"
                                 "insert into public.group_members (group_id, user_id) values ('" +
                                 group + "', '" + alice +
                                 "');"
                                 "insert into app_private.conversations (id, kind, group_id) values ('" +
                                 conversation + "', 'group', '" + group + "')");
    // Chat object names are conversation/sender folder/file, sent as a raw body whose type comes
    // from the content-type header.
    auto attach = [&](const std::string& sender_folder, const std::string& type = "application/pdf",
                      const std::string& file = "1700000000000-notes.pdf") {
        Request r;
        r.method = "POST";
        r.path = "/object/chat-attachments/" + conversation + "/" + sender_folder + "/" + file;
        r.headers = {{"content-type", type}, {"x-upsert", "false"}};
        r.body = "%PDF";
        return r;
    };
    EXPECT_EQ(call(alice, attach(alice)).status, 200);
    // The sender folder must be the caller's own id even when the caller is a member of the
    // conversation.
    EXPECT_EQ(json::parse(call(alice, attach(bob)).body)["statusCode"], "403") << "another sender's folder";
    EXPECT_EQ(json::parse(call(bob, attach(bob)).body)["statusCode"], "403") << "not in the conversation";
    // The SVG upload is refused with HTTP 400; its body is printed when the check fails.
    auto svg = call(alice, attach(alice, "image/svg+xml", "1700000000001-drawing.svg"));
    EXPECT_EQ(svg.status, 400) << "a type the chat does not offer: " << svg.body;
    auto pub = call("", get("/object/public/chat-attachments/" + conversation + "/" + alice + "/1700000000000-notes.pdf"));
    EXPECT_EQ(pub.body, "%PDF");
    // Public chat attachments are served with a CSP that allows no content and sandboxes the page.
    EXPECT_EQ(header(pub, "Content-Security-Policy"), "default-src 'none'; sandbox");
}

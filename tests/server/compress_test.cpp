// Reply compression: the choice of encoding from Accept-Encoding, and static files compressed once
// and served compressed to clients that accept it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "decode.h"
#include "http/compress.h"
#include "http/static_files.h"
#include "temp_dir.h"

using namespace vantry;
using vantry::testing_decode::decoded;

namespace {
// Joins every value stored under exactly this header name with ", ", so a repeated header shows up
// in one string; an absent header gives "", which the tests read as "not set".
std::string header(const http::Response& r, const std::string& name) {
    std::string out;
    for (const auto& [k, v] : r.headers)
        if (k == name) out += (out.empty() ? "" : ", ") + v;
    return out;
}
} // namespace

// Encoding names match case-insensitively, x-gzip counts as gzip, and br beats gzip at equal
// weight. A q of 0, an unreadable q or one above 1 refuses that encoding. "*" stands for any
// encoding not named. Stray commas and semicolons are skipped. Deflate is never chosen, so alone
// it falls back to identity.
TEST(Compression, TheEncodingFollowsAcceptEncoding) {
    using E = http::Encoding;
    const std::pair<const char*, E> cases[] = {
        {"", E::identity},
        {"identity", E::identity},
        {"deflate", E::identity},
        {"gzip", E::gzip},
        {"x-gzip", E::gzip},
        {"GZip, deflate", E::gzip},
        {"gzip, deflate, br", E::br},
        {"br;q=1.0, gzip;q=0.8, *;q=0.1", E::br},
        {"br;q=0.5, gzip", E::gzip}, // the higher q wins
        {"br;q=0, gzip", E::gzip},
        {"br ; q=0 , gzip ; q=0", E::identity},
        {"*", E::br},
        {"*;q=0", E::identity},
        {"gzip;q=0, *", E::br},
        {"br;q=0, *", E::gzip},
        {"br;q=abc, gzip", E::gzip}, // an unreadable q counts as refusal
        {"br;q=2", E::identity},
        {",,;q=,br;;", E::br},
    };
    for (auto [accept, want] : cases) EXPECT_EQ(http::choose_encoding(accept), want) << accept;
}

TEST(Compression, RepliesAreCompressedWhenWorthItAndMarkedVary) {
    // 200 near-identical objects, so a working compressor must get the body below a quarter of its
    // size.
    std::string json = "[";
    for (int i = 0; i < 200; ++i) json += std::string(i ? "," : "") + "{\"id\":" + std::to_string(i) + ",\"name\":\"task\"}";
    json += "]";
    for (const char* enc : {"br", "gzip"}) {
        http::Response r{200, {{"Content-Type", "application/json; charset=utf-8"}}, json};
        http::compress_reply(r, enc);
        EXPECT_EQ(header(r, "Content-Encoding"), enc);
        EXPECT_EQ(header(r, "Vary"), "Accept-Encoding");
        EXPECT_LT(r.body.size(), json.size() / 4);
        EXPECT_EQ(decoded(r.body, enc), json);
    }
    // A Content-Range without a "bytes" unit is still compressed, unlike the 206 byte range in the
    // cases below.
    http::Response rows{200, {{"Content-Range", "0-199/*"}}, json}; // a REST read's row range
    http::compress_reply(rows, "gzip");
    EXPECT_EQ(decoded(rows.body, "gzip"), json);
    http::Response plain{200, {}, json}; // no type: the transport sends it as JSON
    // An empty Accept-Encoding leaves the body as it is but still adds Vary, so caches keep the
    // plain and compressed replies apart.
    http::compress_reply(plain, "");
    EXPECT_EQ(plain.body, json);
    EXPECT_EQ(header(plain, "Vary"), "Accept-Encoding") << "the identity form varies too";
    EXPECT_EQ(header(plain, "Content-Encoding"), "");

    struct Case {
        http::Response r;
        const char* why;
    };
    Case untouched[] = {
        {{200, {}, "{\"small\":true}"}, "below the threshold"},
        {{200, {{"Content-Type", "image/png"}}, json}, "not text"},
        {{200, {{"Content-Type", "application/octet-stream"}}, json}, "not text"},
        {{206, {{"Content-Range", "bytes 0-9/100"}}, json}, "a byte range"},
        {{200, {{"Content-Encoding", "gzip"}}, json}, "already encoded"},
        {{204, {}, ""}, "no body"},
    };
    // Comparing the header count as well shows that not even a Vary header is added to replies
    // left alone.
    for (auto& c : untouched) {
        auto before = c.r.body;
        auto headers = c.r.headers.size();
        http::compress_reply(c.r, "br, gzip");
        EXPECT_EQ(c.r.body, before) << c.why;
        EXPECT_EQ(c.r.headers.size(), headers) << c.why;
    }
}

TEST(Compression, StaticFilesAreServedCompressedAndFollowChanges) {
    namespace fs = std::filesystem;
    testsupport::TempDir tmp("vantry-packed");
    const auto& root = tmp.path();
    fs::create_directories(root / "assets");
    std::string js;
    for (int i = 0; i < 500; ++i) js += "export const value" + std::to_string(i) + " = " + std::to_string(i * 7) + ";\n";
    std::ofstream(root / "assets" / "app.js") << js;
    // 4096 copies of one byte would compress very well, so only the image type can explain the
    // plain reply.
    std::string png(4096, '\x7f');
    std::ofstream(root / "assets" / "pic.png") << png;
    std::ofstream(root / "index.html") << "<!doctype html><p>small</p>";
    http::StaticFiles files(root.string());

    auto get = [&](const std::string& path, const std::string& accept) {
        http::Request req;
        req.method = "GET";
        req.path = path;
        if (!accept.empty()) req.headers["accept-encoding"] = accept;
        return files.serve(req);
    };
    for (const char* enc : {"br", "gzip"}) {
        // Each encoding is asked for twice: the first answer builds the compressed form and the
        // second must match it byte for byte once decoded.
        for (int round = 0; round < 2; ++round) { // the second answer comes from the kept form
            auto r = get("/assets/app.js", std::string(enc) + ";q=1");
            EXPECT_EQ(header(r, "Content-Encoding"), enc);
            EXPECT_EQ(header(r, "Vary"), "Accept-Encoding");
            EXPECT_EQ(decoded(r.body, enc), js);
        }
    }
    auto identity = get("/assets/app.js", "");
    EXPECT_EQ(identity.body, js);
    EXPECT_EQ(header(identity, "Vary"), "Accept-Encoding");
    auto pic = get("/assets/pic.png", "br");
    EXPECT_EQ(pic.body, png);
    EXPECT_EQ(header(pic, "Content-Encoding"), "");
    // "/" is served from index.html, which is too short to be worth compressing.
    auto page = get("/", "br");
    EXPECT_EQ(header(page, "Content-Encoding"), "") << "below the threshold";

    // A rebuild replaces the file: the kept form must not outlive it.
    std::string js2 = js + "export const more = 1;\n";
    // Truncating and rewriting gives the file new content and a new length, so the test fails if a
    // stale compressed copy is still served.
    std::ofstream(root / "assets" / "app.js", std::ios::trunc) << js2;
    auto after = get("/assets/app.js", "br");
    EXPECT_EQ(decoded(after.body, "br"), js2);
}

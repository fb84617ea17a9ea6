// How the shell answers the web view's requests from a table: the fallbacks, content types and headers.
#include "asset_fixture.h"
#include "asset_handler.h"

#include <gtest/gtest.h>

using namespace vantry;

namespace {

// The length argument keeps the embedded NUL bytes; built from the literal alone, the string would
// stop at the first NUL.
const std::string png = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + "pixels";
const std::string woff2 = "wOF2\x00\x01\x00\x00glyphs";
// Paths mapped to the exact bytes the fixture table stores; each row's expected body is looked up
// here, so a row's served file must be a key of this map.
const std::map<std::string, std::string> site = {
    {"/index.html", "<!doctype html><title>home</title>"},
    {"/about.html", "\n  <!DOCTYPE HTML>\n<title>about</title>"},
    {"/docs/index.html", "<html><title>docs</title>"},
    {"/assets/app-x1.js", "import './b.js';"},
    {"/assets/app-x1.css", "body{margin:0}"},
    {"/manifest.json", "{\"name\":\"Vantry\"}"},
    {"/logo.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>"},
    {"/icon.png", png},
    {"/font.woff2", woff2},
    {"/notes", "plain words"},
    {"/broken.js", "never readable"},
};

// One request of the fallback test: the URI the web view asks for, the table entry expected back,
// and the content type expected with it.
struct Case {
    const char* uri;
    const char* served; // the file whose bytes come back
    const char* type;
};

} // namespace

TEST(AssetHandler, ResolvesPathsThroughTheFallbackChain) {
    // /broken.js is stored so that it fails to decode, which lets the rows check that such an
    // entry falls back like a missing one.
    const fixture::FixtureTable table(site, {"/broken.js"});
    // The handler reads the table through this source, so one descriptor backs every row.
    const fixture::ProviderSource source(table.descriptor());
    // The rows expect these results: no path, or only a query or fragment, gives /index.html; a
    // name without extension gets .html added; a trailing slash is dropped; percent escapes decode
    // before lookup, while a bad escape falls back; a folder gives its index.html; and a missing
    // file, an API-looking path or another origin all get /index.html.
    const Case cases[] = {
        {"vantry://app/", "/index.html", "text/html"},
        {"vantry://app", "/index.html", "text/html"},
        {"vantry://app/about", "/about.html", "text/html"},
        {"vantry://app/about.html", "/about.html", "text/html"},
        {"vantry://app/about.html/", "/about.html", "text/html"},
        {"vantry://app/ab%6Fut.html", "/about.html", "text/html"},
        {"vantry://app/%61bout", "/about.html", "text/html"},
        {"vantry://app/?join=8d3e2c1a-0000-4000-8000-000000000000", "/index.html", "text/html"},
        {"vantry://app/#/today", "/index.html", "text/html"},
        {"vantry://app/about.html?x=1#top", "/about.html", "text/html"},
        {"vantry://app/docs", "/docs/index.html", "text/html"},
        {"vantry://app/docs/", "/docs/index.html", "text/html"},
        {"vantry://app/missing.png", "/index.html", "text/html"},
        {"vantry://app/api/generate", "/index.html", "text/html"},
        {"vantry://app/assets/app-x1.js", "/assets/app-x1.js", "text/javascript"},
        {"vantry://app/assets/app-x1.css", "/assets/app-x1.css", "text/css"},
        {"vantry://app/manifest.json", "/manifest.json", "application/json"},
        {"vantry://app/logo.svg", "/logo.svg", "image/svg+xml"},
        {"vantry://app/icon.png", "/icon.png", "image/png"},
        {"vantry://app/font.woff2", "/font.woff2", "font/woff2"},
        {"vantry://app/notes", "/notes", "text/html"},          // plain text, no extension: the table's last row
        {"vantry://app/broken.js", "/index.html", "text/html"}, // does not decode: absent
        {"vantry://app/%zz", "/index.html", "text/html"},
        {"vantry://application/about.html", "/index.html", "text/html"}, // not our origin: empty path
        {"https://example.com/about.html", "/index.html", "text/html"},
    };
    for (const auto& c : cases) {
        const auto r = shell::answer_asset_request(c.uri, source);
        const std::string body(r.body.begin(), r.body.end());
        // Every row answers 200 with exactly one header, the allow-origin for the app's own
        // origin, whichever fallback was taken.
        EXPECT_EQ(r.status, 200) << c.uri;
        EXPECT_EQ(body, site.at(c.served)) << c.uri;
        EXPECT_EQ(r.content_type, c.type) << c.uri;
        EXPECT_EQ(r.headers, (decltype(r.headers){{"Access-Control-Allow-Origin", "vantry://app"}})) << c.uri;
    }
}

// Neither table has a usable index: one does not hold it, and the other's entry fails to decode,
// so the last fallback has nothing to serve.
TEST(AssetHandler, WithoutAReadableIndexEveryUnknownPathIs500) {
    for (const auto& [files, corrupt] : std::vector<std::pair<std::map<std::string, std::string>, std::vector<std::string>>>{
             {{{"/about.html", "<html>"}}, {}}, {{{"/about.html", "<html>"}, {"/index.html", "<html>"}}, {"/index.html"}}}) {
        const fixture::FixtureTable table(files, corrupt);
        const fixture::ProviderSource source(table.descriptor());
        // The plain-text body names the requested path with its slashes cut, and names the root as
        // index.html.
        for (const auto& [uri, text] : {std::pair{"vantry://app/nothing/", "asset not found: nothing"},
                                        std::pair{"vantry://app/", "asset not found: index.html"}}) {
            const auto r = shell::answer_asset_request(uri, source);
            EXPECT_EQ(r.status, 500) << uri;
            EXPECT_EQ(r.content_type, "text/plain");
            EXPECT_EQ(std::string(r.body.begin(), r.body.end()), text);
            // The allow-origin header is sent with the 500 as well.
            EXPECT_EQ(r.headers, (decltype(r.headers){{"Access-Control-Allow-Origin", "vantry://app"}}));
        }
        // A file that exists is still served, so only the fallback to the index fails.
        EXPECT_EQ(shell::answer_asset_request("vantry://app/about", source).status, 200);
    }
}

TEST(ContentType, SniffsMarkupAndMagicBeforeTheExtension) {
    // Wraps the byte view that content_type_for takes, so each case can be written as a string
    // literal.
    auto type = [](std::string_view path, std::string_view bytes) {
        return shell::content_type_for(path, {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    };
    // Leading whitespace is skipped and the tag is matched without regard to case; markup outranks
    // the .js extension.
    EXPECT_EQ(type("page.js", "\t <HTML lang=en>"), "text/html");
    EXPECT_EQ(type("page.js", "<abbr>x</abbr>"), "text/javascript"); // "<a" must end a tag name
    // An HTML comment opening also counts as markup, even under .json.
    EXPECT_EQ(type("data.json", "<!-- note -->"), "text/html");
    EXPECT_EQ(type("drawing.svg", "<!doctype html>"), "image/svg+xml"); // svg goes by extension
    // Known leading bytes outrank the extension, as markup does.
    EXPECT_EQ(type("photo.js", "\xff\xd8\xff\xe0jpeg"), "image/jpeg");
    EXPECT_EQ(type("favicon.ico", std::string_view("\0\0\1\0\1\0", 6)), "image/vnd.microsoft.icon");
    // With neither markup nor known leading bytes the extension decides; with no extension the
    // result is text/html.
    EXPECT_EQ(type("readme.txt", "just words"), "text/plain");
    EXPECT_EQ(type("LICENSE", "just words"), "text/html");
    // Extensions are matched without regard to case.
    EXPECT_EQ(type("a.MJS", "export {}"), "text/javascript");
    // Each extension is tried on plain bytes; wasm has no entry, so it gets the same text/html as
    // a file without an extension.
    for (const auto& [ext, t] : std::vector<std::pair<std::string, std::string>>{{"less", "text/css"},
                                                                                 {"sass", "text/css"},
                                                                                 {"styl", "text/css"},
                                                                                 {"csv", "text/csv"},
                                                                                 {"jsonld", "application/ld+json"},
                                                                                 {"mp4", "video/mp4"},
                                                                                 {"bin", "application/octet-stream"},
                                                                                 {"rtf", "application/rtf"},
                                                                                 {"wasm", "text/html"}})
        EXPECT_EQ(type("file." + ext, "plain"), t) << ext;
}

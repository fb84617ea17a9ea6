// The asset table: the perfect-hash map, decompression, the provider, and the table built from dist/.
#include "asset_fixture.h"
#include "asset_handler.h"
#include "phf_build.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <set>
#include <sstream>

namespace fs = std::filesystem;
using namespace vantry;

namespace {

// Reads the whole file in binary mode, so line endings and NUL bytes arrive unchanged for the
// byte-for-byte comparisons.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Renders an absent value as <absent>, so a failed expectation tells a missing entry apart from an
// empty one.
std::string as_text(const std::optional<std::vector<std::uint8_t>>& b) {
    return b ? std::string(b->begin(), b->end()) : "<absent>";
}

// Builds the CSP source for a script: its SHA-256 digest in base64, wrapped as 'sha256-…'. A
// 32-byte digest gives 44 base64 characters, which fit the 64-byte buffer; EVP_EncodeBlock returns
// that count without the terminating NUL, and the resize trims to it.
std::string csp_sha256(const std::string& raw) {
    unsigned char d[EVP_MAX_MD_SIZE];
    unsigned len = 0;
    EVP_Digest(raw.data(), raw.size(), d, &len, EVP_sha256(), nullptr);
    std::string b64(64, '\0');
    b64.resize(static_cast<std::size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(b64.data()), d, static_cast<int>(len))));
    return "'sha256-" + b64 + "'";
}

} // namespace

TEST(PerfectHashMap, FindsEveryKeyAndNothingElse) {
    std::vector<std::string> keys;
    // Multiplying by 7919 gives 700 distinct keys of varying length, from chunk-0.js to
    // chunk-5535381.js.
    for (int i = 0; i < 700; ++i) keys.push_back("/assets/chunk-" + std::to_string(i * 7919) + ".js");
    const auto layout = assets::build_phf(keys);
    std::vector<assets::PhfEntry<int>> entries;
    // Entries must follow layout.order: slot n holds keys[order[n]] with that key's original index
    // as its value, so each lookup below proves the key reached its own entry.
    for (auto i : layout.order) entries.push_back({keys[i], static_cast<int>(i)});
    const assets::PerfectHashMap<int> map{layout.key, layout.disps, entries};

    for (std::size_t i = 0; i < keys.size(); ++i) {
        ASSERT_NE(map.get(keys[i]), nullptr) << keys[i];
        EXPECT_EQ(*map.get(keys[i]), static_cast<int>(i));
    }
    // The empty string, a bare slash, a number that is not among the keys, a shortened extension
    // and a change of case must all come back null.
    for (std::string absent : {"", "/", "/assets/chunk-1.js", "/assets/chunk-0.j", "/ASSETS/chunk-0.js"})
        EXPECT_EQ(map.get(absent), nullptr) << absent;
    const assets::PerfectHashMap<int> empty{};
    EXPECT_EQ(empty.get("/index.html"), nullptr);
    // A repeated key cannot be placed, and the builder throws.
    EXPECT_THROW(assets::build_phf({"/a", "/b", "/a"}), std::invalid_argument);
}

TEST(BrotliDecompress, RoundTripsAcrossBufferBoundariesAndRefusesDamage) {
    std::mt19937 rng(7);
    std::string noisy(70000, '\0'); // incompressible: stored larger than 4,096 in and out
    for (auto& c : noisy) c = static_cast<char>(rng());
    std::string repetitive(300000, 'a'); // small input, output many times the stored length
    // The empty and one-byte inputs are the edge cases of the stream; the two large ones cross the
    // buffer size, one on the stored side and one on the output side.
    for (const std::string& raw : {std::string(), std::string("x"), noisy, repetitive}) {
        const auto stored = fixture::brotli_compress(raw);
        const auto back = assets::brotli_decompress(stored);
        ASSERT_TRUE(back.has_value()) << raw.size();
        EXPECT_EQ(std::string(back->begin(), back->end()), raw);
    }
    auto stored = fixture::brotli_compress(noisy);
    auto truncated = stored;
    truncated.resize(stored.size() / 2);
    // A stream cut in half must fail rather than return a prefix of the data.
    EXPECT_FALSE(assets::brotli_decompress(truncated));
    auto trailing = stored;
    trailing.push_back(0);
    // A byte after the end of the stream is refused.
    EXPECT_FALSE(assets::brotli_decompress(trailing));
    auto flipped = stored;
    // A damaged byte may fail to decode or decode to something else; either is accepted, but the
    // original bytes never are.
    flipped[10] ^= 0xff;
    const auto damaged = assets::brotli_decompress(flipped);
    EXPECT_TRUE(!damaged || std::string(damaged->begin(), damaged->end()) != noisy);
    EXPECT_FALSE(assets::brotli_decompress(std::vector<std::uint8_t>{0xff, 0xff, 0xff, 0xff}));
}

TEST(AssetProvider, GetIterateAndScriptHashes) {
    // The arguments are the files, the entries stored so that they do not decode, the hashes every
    // page shares, and the hashes of single pages.
    const fixture::FixtureTable table({{"/index.html", "<!doctype html><p>home"}, {"/a.js", "let a;"}, {"/bad.js", ""}},
                                      {"/bad.js"}, {"'sha256-module'", "'sha256-sw'"}, {{"/index.html", {"'sha256-inline'"}}});
    const assets::AssetProvider provider(table.descriptor());
    EXPECT_EQ(as_text(provider.get("/a.js")), "let a;");
    EXPECT_FALSE(provider.get("/missing.js"));
    EXPECT_FALSE(provider.get("/bad.js")) << "an entry that does not decode counts as absent";
    EXPECT_FALSE(provider.get("a.js")) << "keys begin with a slash";

    std::set<std::string> seen;
    // Iteration lists every key, /bad.js too, so it does not depend on an entry decoding.
    for (const auto& e : provider.iterate()) seen.insert(std::string(e.key));
    EXPECT_EQ(seen, (std::set<std::string>{"/index.html", "/a.js", "/bad.js"}));

    auto values = [](const std::vector<assets::CspHash>& l) {
        std::vector<std::string> v;
        for (const auto& h : l) v.emplace_back(h.value);
        return v;
    };
    // A page gets the shared hashes first, in their order, then its own; a page without hashes of
    // its own gets only the shared ones, even when it is not in the table, as /about.html shows.
    EXPECT_EQ(values(provider.script_hashes("/index.html")),
              (std::vector<std::string>{"'sha256-module'", "'sha256-sw'", "'sha256-inline'"}));
    EXPECT_EQ(values(provider.script_hashes("/about.html")), (std::vector<std::string>{"'sha256-module'", "'sha256-sw'"}));
}

// The table embedded in the program holds exactly the files of dist/, each coming back byte for byte.
TEST(EmbeddedTable, EveryFileOfTheBuildRoundTripsWithItsContentType) {
    const fs::path dist = VANTRY_DIST_DIR;
    const auto descriptor = assets::embedded_frontend_assets();
    const assets::AssetProvider provider(descriptor);
    const fixture::ProviderSource source(descriptor);

    std::set<std::string> on_disk, in_table;
    // Keys are a slash plus the generic relative path, so they use forward slashes on every
    // platform and can match the table's keys.
    for (const auto& e : fs::recursive_directory_iterator(dist))
        if (e.is_regular_file()) on_disk.insert("/" + fs::relative(e.path(), dist).generic_string());
    for (const auto& e : provider.iterate()) in_table.insert(std::string(e.key));
    // This is an ASSERT because the loop below reads every disk path from the table.
    ASSERT_EQ(in_table, on_disk);

    // Only these extensions have their type checked; other files are checked for status and size
    // alone.
    const std::map<std::string, std::string> type_by_extension = {
        {".html", "text/html"},        {".js", "text/javascript"}, {".css", "text/css"},
        {".json", "application/json"}, {".png", "image/png"},      {".svg", "image/svg+xml"},
        {".woff2", "font/woff2"},      {".woff", "font/woff"},     {".ico", "image/vnd.microsoft.icon"}};
    for (const auto& path : on_disk) {
        const std::string raw = read_file(dist / path.substr(1));
        const auto back = provider.get(path);
        ASSERT_TRUE(back) << path;
        EXPECT_EQ(std::string(back->begin(), back->end()), raw) << path; // compared as bytes, not signed chars

        const auto r = shell::answer_asset_request("vantry://app" + path, source);
        EXPECT_EQ(r.status, 200) << path;
        EXPECT_EQ(r.body.size(), raw.size()) << path;
        const auto type = type_by_extension.find(fs::path(path).extension().string());
        if (type != type_by_extension.end()) { EXPECT_EQ(r.content_type, type->second) << path; }
    }

    // The first hash is the module the page shell loads, whatever the build named it; then the service worker's.
    const std::string index = read_file(dist / "index.html");
    std::smatch m;
    // The capture is the script's path from /assets/ on, with an optional leading dot left out.
    ASSERT_TRUE(std::regex_search(index, m, std::regex(R"(<script type="module"[^>]*src="\.?(/assets/[^"]+\.js)\")")));
    // substr(1) drops the leading slash so the path joins under dist.
    std::vector<std::string> expected = {csp_sha256(read_file(dist / m[1].str().substr(1)))};
    // The service worker's hash is expected only when the build has a service worker.
    if (fs::exists(dist / "sw.js")) expected.push_back(csp_sha256(read_file(dist / "sw.js")));
    ASSERT_EQ(descriptor.global_hashes.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(descriptor.global_hashes[i].value, expected[i]);
        // 53 characters: the 8 of 'sha256-, 44 of base64 and the closing quote.
        EXPECT_EQ(descriptor.global_hashes[i].value.size(), 53u);
    }
    EXPECT_EQ(descriptor.page_hashes.size(), 0u);
}

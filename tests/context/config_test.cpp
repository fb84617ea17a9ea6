/*
 * Checks the compiled-in application configuration and what is derived from it: identity strings,
 * the dev server URL, bundle icons and the one window, the package info parsed from the version
 * text, and the whole context built from both. It also drives the separate semantic-version and
 * URL parsers through case tables. Two window tests compare the name/value texts from window_keys
 * against a fixed table and against a default WindowDefinition. The last test reads the Windows
 * resource script and manifest from the source tree and checks that they repeat the version and
 * names from build_app_config.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "context/app_context.h"

namespace vantry::context {
namespace {

TEST(AppConfig, IdentityAddressesAndBundleSettings) {
    // The no-argument form uses the compiled-in texts; the one-argument form used in
    // ContextCreation throws context_error when its text does not parse as a URL.
    const AppConfig config = build_app_config();
    EXPECT_EQ(config.app_name, "Vantry");
    EXPECT_EQ(config.version, "0.1.0");
    EXPECT_EQ(config.identifier, "co.coravelco.vantry");
    // text() gives the normalised form, which always ends the authority with a path, as the Url
    // table shows for a bare authority.
    EXPECT_EQ(config.dev_server_url.text(), "http://localhost:5173/");
    EXPECT_EQ(config.dev_server_url.host, "localhost");
    EXPECT_EQ(config.dev_server_url.port, 5173);
    EXPECT_EQ(config.dev_server_url.path, "/");
    EXPECT_EQ(config.frontend_folder, "../dist");
    EXPECT_EQ(config.bundle_icons, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                                             "icons/icon.icns", "icons/icon.ico"}));
    // Both security policy members test false, so the configuration sets neither.
    EXPECT_FALSE(config.csp);
    EXPECT_FALSE(config.dev_csp);
    EXPECT_TRUE(config.plugins.empty());

    ASSERT_EQ(config.windows.size(), 1u);
    EXPECT_EQ(config.windows[0].label, "main");
    // window() returns a pointer into windows, so the test compares addresses rather than copies;
    // an unknown label gives nullptr.
    EXPECT_EQ(config.window("main"), &config.windows[0]);
    EXPECT_EQ(config.window("other"), nullptr);
}

TEST(AppConfig, IdentifierHasThreeNonEmptyParts) {
    const std::string id = build_app_config().identifier;
    std::vector<std::string> parts;
    std::size_t start = 0;
    // Splits on every '.'; start moves just past each dot, so "a..b" yields an empty middle part
    // and fails the emptiness check below.
    for (std::size_t dot; (dot = id.find('.', start)) != std::string::npos; start = dot + 1)
        parts.push_back(id.substr(start, dot - start));
    // The text after the last dot, or the whole text when there is none, is the final part, so a
    // one-word identifier gives one part and fails the size check.
    parts.push_back(id.substr(start));
    ASSERT_EQ(parts.size(), 3u);
    for (const auto& p : parts) EXPECT_FALSE(p.empty());
}

TEST(PackageInfo, VersionPartsAndFixedTexts) {
    // build_package_info splits config.version into numbers, so "0.1.0" gives 0, 1, 0 with empty
    // pre-release and build lists.
    const PackageInfo info = build_package_info(build_app_config());
    EXPECT_EQ(info.name, "Vantry");
    EXPECT_EQ(info.version.major, 0u);
    EXPECT_EQ(info.version.minor, 1u);
    EXPECT_EQ(info.version.patch, 0u);
    EXPECT_TRUE(info.version.pre_release.empty());
    EXPECT_TRUE(info.version.build.empty());
    EXPECT_EQ(info.authors, "you");
    // Only the length of the description is pinned, not its text.
    EXPECT_EQ(info.description.size(), 11u);
    EXPECT_EQ(info.crate_name, "app");
}

TEST(ContextCreation, FailsOnlyOnTextsThatDoNotParse) {
    // A text with no scheme and one with a port above 65535 are both refused, and the refusal
    // surfaces as context_error.
    EXPECT_THROW(build_app_config("localhost:5173"), context_error);
    EXPECT_THROW(build_app_config("http://localhost:99999/"), context_error);

    AppConfig config = build_app_config();
    // A two-part version is not a semantic version, so deriving package info from it throws.
    config.version = "0.1";
    EXPECT_THROW(build_package_info(config), context_error);

    // With the compiled-in values the whole context builds; the asset slot is filled by the caller.
    const AppContext context = build_app_context(std::shared_ptr<const assets::FrontendAssets>{});
    EXPECT_EQ(context.config.windows.size(), 1u);
    EXPECT_EQ(context.package_info.version.minor, 1u);
    // 4096 bytes is 32 × 32 pixels at four bytes each, the same window icon that icon_test checks.
    EXPECT_EQ(context.default_window_icon.rgba.size(), 4096u);
    // Only the number of allowed commands in the authority's tables is pinned, not which ones.
    EXPECT_EQ(context.authority.tables().allowed_commands.size(), 92u);
}

TEST(SemanticVersion, ParsesAndRefuses) {
    // Each case gives the expected outcome and, for accepted texts, the three numbers and how many
    // dot-separated identifiers the pre-release and build parts hold.
    struct Case {
        const char* text;
        bool ok;
        std::uint64_t major, minor, patch;
        std::size_t pre, build;
    };
    // Refusals cover missing or extra parts, leading zeros in numbers (also in the numeric
    // pre-release identifier "01"), empty identifiers, an underscore, a leading space or minus and
    // a major part too large for 64 bits; "0a" passes because it is not purely numeric.
    const Case cases[] = {
        {"0.1.0", true, 0, 1, 0, 0, 0},
        {"10.20.30", true, 10, 20, 30, 0, 0},
        {"1.0.0-alpha.1", true, 1, 0, 0, 2, 0},
        {"1.0.0-rc.1+build.5", true, 1, 0, 0, 2, 2},
        {"1.0.0+20130313144700", true, 1, 0, 0, 0, 1},
        {"1.0.0-0a", true, 1, 0, 0, 1, 0},
        {"0.1", false, 0, 0, 0, 0, 0},
        {"0.1.0.0", false, 0, 0, 0, 0, 0},
        {"01.1.0", false, 0, 0, 0, 0, 0},
        {"0.01.0", false, 0, 0, 0, 0, 0},
        {"0.1.x", false, 0, 0, 0, 0, 0},
        {"", false, 0, 0, 0, 0, 0},
        {"0.1.0-", false, 0, 0, 0, 0, 0},
        {"0.1.0-01", false, 0, 0, 0, 0, 0},
        {"0.1.0-a..b", false, 0, 0, 0, 0, 0},
        {"0.1.0+", false, 0, 0, 0, 0, 0},
        {" 0.1.0", false, 0, 0, 0, 0, 0},
        {"-1.0.0", false, 0, 0, 0, 0, 0},
        {"0.1.0-a_b", false, 0, 0, 0, 0, 0},
        {"99999999999999999999.0.0", false, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        // Tags every failure inside the loop with the case text.
        SCOPED_TRACE(c.text);
        auto v = parse_semantic_version(c.text);
        // ASSERT stops at the first wrong accept or refuse, so the field checks never read an
        // empty optional.
        ASSERT_EQ(v.has_value(), c.ok);
        if (!v) continue;
        EXPECT_EQ(v->major, c.major);
        EXPECT_EQ(v->minor, c.minor);
        EXPECT_EQ(v->patch, c.patch);
        EXPECT_EQ(v->pre_release.size(), c.pre);
        EXPECT_EQ(v->build.size(), c.build);
    }
}

TEST(Url, ParsesAndRefuses) {
    struct Case {
        const char* text;
        const char* normalised; // null: refused
    };
    // Accepted texts come back with a lower-cased scheme and host and a "/" path when none was
    // given; refusals include a missing scheme or host, an empty, out-of-range or non-numeric
    // port, user info, a space in the host, an unclosed IPv6 bracket and a scheme starting with a
    // digit.
    const Case cases[] = {
        {"http://localhost:5173/", "http://localhost:5173/"},
        {"HTTP://LocalHost:5173", "http://localhost:5173/"},
        {"https://example.org/a/b?x=1#top", "https://example.org/a/b?x=1#top"},
        {"http://[::1]:8080/", "http://[::1]:8080/"},
        {"vantry://app", "vantry://app/"},
        {"localhost:5173", nullptr},
        {"http://", nullptr},
        {"http://:80/", nullptr},
        {"http://host:/", nullptr},
        {"http://host:65536/", nullptr},
        {"http://host:8x/", nullptr},
        {"http://user:pw@host/", nullptr},
        {"http://ho st/", nullptr},
        {"http://[::1/", nullptr},
        {"1http://host/", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto url = parse_url(c.text);
        ASSERT_EQ(url.has_value(), c.normalised != nullptr);
        if (url) { EXPECT_EQ(url->text(), c.normalised); }
    }
}

// Every key of window "main" in the shell's reading order, with its value.
const std::vector<std::pair<std::string, std::string>> main_window_keys = {
    {"label", "\"main\""},
    {"create", "true"},
    {"url", "app:index.html"},
    {"userAgent", "unset"},
    {"dragDropEnabled", "true"},
    {"center", "false"},
    {"x", "unset"},
    {"y", "unset"},
    {"width", "1280"},
    {"height", "820"},
    {"minWidth", "900"},
    {"minHeight", "600"},
    {"maxWidth", "unset"},
    {"maxHeight", "unset"},
    {"preventOverflow", "unset"},
    {"resizable", "true"},
    {"maximizable", "true"},
    {"minimizable", "true"},
    {"closable", "true"},
    {"title", "\"Vantry by Coravel Co.\""},
    {"fullscreen", "false"},
    {"focus", "true"},
    {"focusable", "true"},
    {"transparent", "false"},
    {"maximized", "false"},
    {"visible", "true"},
    {"decorations", "true"},
    {"alwaysOnBottom", "false"},
    {"alwaysOnTop", "false"},
    {"visibleOnAllWorkspaces", "false"},
    {"contentProtected", "false"},
    {"skipTaskbar", "false"},
    {"windowClassname", "unset"},
    {"theme", "unset"},
    {"titleBarStyle", "visible"},
    {"trafficLightPosition", "unset"},
    {"hiddenTitle", "false"},
    {"acceptFirstMouse", "false"},
    {"tabbingIdentifier", "unset"},
    {"additionalBrowserArgs", "unset"},
    {"shadow", "true"},
    {"windowEffects", "unset"},
    {"incognito", "false"},
    {"parent", "unset"},
    {"proxyUrl", "unset"},
    {"zoomHotkeysEnabled", "false"},
    {"browserExtensionsEnabled", "false"},
    {"useHttpsScheme", "false"},
    {"devtools", "unset"},
    {"backgroundColor", "unset"},
    {"backgroundThrottling", "unset"},
    {"javascriptDisabled", "false"},
    {"allowLinkPreview", "true"},
    {"disableInputAccessoryView", "false"},
    {"dataDirectory", "unset"},
    {"dataStoreIdentifier", "unset"},
    {"scrollBarStyle", "default"},
    {"activityName", "unset"},
    {"createdByActivityName", "unset"},
    {"requestedBySceneIdentifier", "unset"},
    {"generalAutofillEnabled", "true"},
};

TEST(WindowDefinition, MainHasAllKeysInOrderWithTheirValues) {
    // windows.at(0) throws instead of reading past the end if no window is configured.
    const auto keys = window_keys(build_app_config().windows.at(0));
    // Both sizes are asserted first so the indexed loop stays in range for both lists.
    ASSERT_EQ(keys.size(), 61u);
    ASSERT_EQ(main_window_keys.size(), 61u);
    std::set<std::string_view> names;
    // Each key must match by position and value; failures are labelled with the index or the key
    // name.
    for (std::size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(keys[i].name, main_window_keys[i].first) << "key " << i;
        EXPECT_EQ(keys[i].value, main_window_keys[i].second) << keys[i].name;
        names.insert(keys[i].name);
    }
    // The set catches a duplicated key name, which two equal ordered lists alone would not reveal.
    EXPECT_EQ(names.size(), 61u);
}

TEST(WindowDefinition, MainDiffersFromAnAbsentKeyOnlyWhereTheProgramChooses) {
    // Comparing against a default-constructed definition shows which keys main_window_definition
    // sets itself; the loop indexes absent with chosen's positions, so both lists must have the
    // same keys in the same order.
    const auto chosen = window_keys(main_window_definition());
    const auto absent = window_keys(WindowDefinition{});
    std::vector<std::string_view> differing;
    for (std::size_t i = 0; i < chosen.size(); ++i)
        if (chosen[i].value != absent[i].value) differing.push_back(chosen[i].name);
    EXPECT_EQ(differing, (std::vector<std::string_view>{"width", "height", "minWidth", "minHeight", "title"}));

    // The defaults are pinned as well, since changing one would change which keys count as chosen
    // above.
    const WindowDefinition defaults;
    EXPECT_EQ(defaults.label, "main");
    EXPECT_TRUE(defaults.create);
    EXPECT_EQ(defaults.url, (WindowUrl{WindowUrl::Kind::app, "index.html"}));
    EXPECT_EQ(defaults.width, 800);
    EXPECT_EQ(defaults.height, 600);
    EXPECT_FALSE(defaults.min_width);
    EXPECT_FALSE(defaults.min_height);
}

// The Windows executable carries the same identity as the configuration (its resources are compiled only
// on Windows, so only their text is checked here).
TEST(ExecutableResources, MatchTheConfiguration) {
    // VANTRY_SOURCE_DIR is a compile-time macro naming the source tree root, so these files are
    // read from the sources.
    const std::filesystem::path dir = std::filesystem::path(VANTRY_SOURCE_DIR) / "src/context/windows";
    // Reads a whole file as text; a missing file yields an empty string, so the find checks below
    // fail instead of throwing.
    auto text = [](const std::filesystem::path& p) {
        std::ifstream in(p);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    };
    const std::string rc = text(dir / "vantry.rc");
    const AppConfig config = build_app_config();
    const PackageInfo info = build_package_info(config);
    // The resource version has four numeric fields and the fourth is always 0 here, so 0.1.0
    // becomes "0,1,0,0".
    const std::string numeric = std::to_string(info.version.major) + "," + std::to_string(info.version.minor) + "," +
                                std::to_string(info.version.patch) + ",0";
    for (const std::string& line :
         {"FILEVERSION " + numeric, "PRODUCTVERSION " + numeric, std::string("VALUE \"CompanyName\", \"coravelco\""),
          "VALUE \"FileDescription\", \"" + config.app_name + "\"", "VALUE \"ProductName\", \"" + config.app_name + "\"",
          "VALUE \"FileVersion\", \"" + config.version + "\"", "VALUE \"ProductVersion\", \"" + config.version + "\""}) {
        // Each expected line is searched as a substring of the whole script, so spacing and
        // quoting must match exactly.
        EXPECT_NE(rc.find(line), std::string::npos) << line;
    }
    // The relative path climbs from src/context/windows to the tree root to reach the program
    // icon.
    EXPECT_TRUE(std::filesystem::exists(dir / "../../../icons/icon.ico"));

    const std::string manifest = text(dir / "vantry.exe.manifest");
    EXPECT_NE(manifest.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""), std::string::npos);
    EXPECT_NE(manifest.find("processorArchitecture=\"*\""), std::string::npos);
    // Only absence is checked: the manifest must declare no DPI awareness and request no execution
    // level.
    EXPECT_EQ(manifest.find("dpiAware"), std::string::npos);
    EXPECT_EQ(manifest.find("requestedExecutionLevel"), std::string::npos);
}

} // namespace
} // namespace vantry::context

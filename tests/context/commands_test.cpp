/*
 * Drives the handler from make_command_handler over an AppContext built with no front-end assets,
 * with a FakeWindow supplying fixed window values. Each call is an InvokeRequest carrying a
 * command, JSON arguments, an origin and a window. Each result must hold either the expected value
 * JSON or one of two exact errors, refused by the ACL or not found. Further tests call
 * CommandAuthority::check directly for deny-before-allow and remote-origin matching, and check
 * that a handler still works after its context is destroyed. A last test scans the front-end files
 * for any reference to the injected bridge global.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <cctype>
#include <set>
#include <sstream>

#include "context/app_context.h"
#include "context/commands.h"

namespace vantry::context {
namespace {

// label_ is public so a test can rename the window; every other answer is fixed and reappears in
// the expected JSON.
class FakeWindow : public shell::WindowQuery {
public:
    std::string label_ = "main";
    std::string label() const override { return label_; }
    std::string title() const override { return "Vantry by Coravel Co."; }
    shell::PhysicalSize inner_size() const override { return {1920, 1230}; }
    shell::PhysicalSize outer_size() const override { return {1920, 1268}; }
    shell::PhysicalPosition inner_position() const override { return {-12, 40}; }
    shell::PhysicalPosition outer_position() const override { return {-12, 2}; }
    double scale_factor() const override { return 1.5; }
    bool is_fullscreen() const override { return false; }
    bool is_minimized() const override { return false; }
    bool is_maximized() const override { return true; }
    bool is_focused() const override { return true; }
    bool is_decorated() const override { return true; }
    bool is_resizable() const override { return true; }
    bool is_maximizable() const override { return true; }
    bool is_minimizable() const override { return true; }
    bool is_closable() const override { return true; }
    bool is_visible() const override { return true; }
    bool is_enabled() const override { return true; }
    bool is_always_on_top() const override { return false; }
};

// The origin that the shown grants accept, and the default origin used by call.
const std::string local(app_origin);

class Commands : public ::testing::Test {
protected:
    // Members are initialised in declaration order, so context_ exists before handler_ is built
    // from it. The empty shared_ptr means no front-end assets.
    Commands()
        : context_(build_app_context(std::shared_ptr<const assets::FrontendAssets>{})), handler_(make_command_handler(context_)) {
    }

    // Every call passes a pointer to the fixture's window_, which lives as long as the test does.
    shell::InvokeResult call(std::string command, std::string origin = local, std::string args = "{}") {
        return handler_(shell::InvokeRequest{std::move(command), std::move(args), std::move(origin), &window_});
    }

    AppContext context_;
    shell::CommandHandler handler_;
    FakeWindow window_;
};

// The exact error texts the handler returns for a refused name and for a name with no handler.
std::string refused(const std::string& name) { return "Command " + name + " not allowed by ACL"; }
std::string missing(const std::string& name) { return "Command " + name + " not found"; }

TEST_F(Commands, AnswersTheReadOnlyQueries) {
    // Expected values are compact JSON, with size and position keys in alphabetical order and
    // strings quoted.
    const std::pair<const char*, const char*> cases[] = {
        {"plugin:app|name", "\"Vantry\""},
        {"plugin:app|version", "\"0.1.0\""},
        {"plugin:app|identifier", "\"co.coravelco.vantry\""},
        {"plugin:window|title", "\"Vantry by Coravel Co.\""},
        {"plugin:window|inner_size", R"({"height":1230,"width":1920})"},
        {"plugin:window|outer_size", R"({"height":1268,"width":1920})"},
        {"plugin:window|inner_position", R"({"x":-12,"y":40})"},
        {"plugin:window|outer_position", R"({"x":-12,"y":2})"},
        {"plugin:window|scale_factor", "1.5"},
        {"plugin:window|is_maximized", "true"},
        {"plugin:window|is_minimized", "false"},
        {"plugin:window|is_always_on_top", "false"},
        {"plugin:window|is_enabled", "true"},
    };
    for (const auto& [command, value] : cases) {
        SCOPED_TRACE(command);
        const auto r = call(command);
        EXPECT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.value_json, value);
    }
    // The page may name the window it asks about; it can only be its own.
    EXPECT_TRUE(call("plugin:window|title", local, R"({"label":"main"})").ok);
    // An unknown label gives "window not found", while malformed JSON or a non-string label gives
    // "invalid arguments". An empty argument string is accepted like "{}".
    EXPECT_EQ(call("plugin:window|title", local, R"({"label":"other"})").error, "window not found");
    EXPECT_EQ(call("plugin:window|title", local, "{not json").error, "invalid arguments");
    EXPECT_EQ(call("plugin:window|title", local, R"({"label":7})").error, "invalid arguments");
    EXPECT_TRUE(call("plugin:window|title", local, "").ok);
}

TEST_F(Commands, RefusesWhatTheTablesDoNotGrant) {
    // Names with a "plugin:" prefix are refused whether they are malformed, differ in case or name
    // an unknown plug-in. Only unprefixed names from the local origin skip the ACL, and these come
    // back not found.
    const std::pair<const char*, std::string> cases[] = {
        {"plugin:window|set_title", refused("plugin:window|set_title")},
        {"plugin:window|close", refused("plugin:window|close")},
        {"plugin:window|start_dragging", refused("plugin:window|start_dragging")},
        {"plugin:log|log", refused("plugin:log|log")},
        {"plugin:app|app_hide", refused("plugin:app|app_hide")},
        {"plugin:nothing|title", refused("plugin:nothing|title")}, // no such plug-in
        {"plugin:window", refused("plugin:window")},
        {"plugin:window|", refused("plugin:window|")},
        {"plugin:Window|title", refused("plugin:Window|title")},
        {"greet", missing("greet")}, // application commands are not looked up, and there are none
        {"", missing("")},
    };
    for (const auto& [command, error] : cases) {
        SCOPED_TRACE(command);
        const auto r = call(command);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, error);
        EXPECT_TRUE(r.value_json.empty());
    }
}

TEST_F(Commands, GrantsHoldOnlyForTheLocalOriginAndWindowMain) {
    // Only the exact local origin gets grants. Another host, a different scheme, a changed case, a
    // trailing slash, "null" and an empty origin are all refused.
    for (const char* origin :
         {"http://localhost:5173", "https://example.org", "vantry://app.evil", "null", "", "VANTRY://APP", "vantry://app/"}) {
        SCOPED_TRACE(origin);
        EXPECT_EQ(call("plugin:window|title", origin).error, refused("plugin:window|title"));
        EXPECT_EQ(call("plugin:app|version", origin).error, refused("plugin:app|version"));
        // From another origin even a name without the prefix is looked up, and refused.
        EXPECT_EQ(call("greet", origin).error, refused("greet"));
    }
    // A window labelled "main2" does not match the grant's "main" pattern, and a request with no
    // window at all is refused too.
    window_.label_ = "main2";
    EXPECT_EQ(call("plugin:window|title").error, refused("plugin:window|title"));
    const auto r = handler_(shell::InvokeRequest{"plugin:app|version", "{}", local, nullptr});
    EXPECT_EQ(r.error, refused("plugin:app|version"));
}

TEST_F(Commands, AllowedCommandsWithoutAHandlerAreNotFound) {
    // Every allowed command is called. The 21 answered names must succeed and every other one must
    // report not found, so passing the ACL alone produces no answer.
    const std::set<std::string> answered = {
        "plugin:app|name",
        "plugin:app|version",
        "plugin:app|identifier",
        "plugin:window|title",
        "plugin:window|inner_size",
        "plugin:window|outer_size",
        "plugin:window|inner_position",
        "plugin:window|outer_position",
        "plugin:window|scale_factor",
        "plugin:window|is_fullscreen",
        "plugin:window|is_minimized",
        "plugin:window|is_maximized",
        "plugin:window|is_focused",
        "plugin:window|is_decorated",
        "plugin:window|is_resizable",
        "plugin:window|is_maximizable",
        "plugin:window|is_minimizable",
        "plugin:window|is_closable",
        "plugin:window|is_visible",
        "plugin:window|is_enabled",
        "plugin:window|is_always_on_top",
    };
    std::size_t ok = 0;
    for (const auto& [name, grants] : context_.authority.tables().allowed_commands) {
        SCOPED_TRACE(name);
        const auto r = call(name);
        if (answered.contains(name)) {
            EXPECT_TRUE(r.ok);
            ++ok;
        } else {
            EXPECT_EQ(r.error, missing(name));
        }
    }
    // Matching the count also shows that every answered name is itself in the allowed table.
    EXPECT_EQ(ok, answered.size());
}

TEST(CommandAuthority, DenialsComeBeforeGrants) {
    ManifestMap manifests = build_manifests();
    Capability capability = app_capability();
    // core:default grants "plugin:window|title", but the reached deny-title entry refuses the call
    // anyway.
    capability.permissions = {"core:default", "core:window:deny-title"};
    const CommandAuthority authority(manifests, resolve_capability(manifests, capability));
    const CommandCall call{.name = "plugin:window|title",
                           .origin = ExecutionContext::local,
                           .origin_url = app_origin,
                           .window_label = "main",
                           .webview_label = "main"};
    const auto decision = authority.check(call);
    EXPECT_EQ(decision.kind, AccessDecision::Kind::refused);
    EXPECT_EQ(decision.error, refused("plugin:window|title"));

    // A remote grant holds only for origins its pattern matches.
    capability = app_capability();
    // A capability switched to the remote context grants only to origins matching its URL
    // patterns.
    capability.context = ExecutionContext::remote;
    capability.remote_urls = {"https://*.example.org"};
    const CommandAuthority remote(manifests, resolve_capability(manifests, capability));
    CommandCall from = call;
    from.origin = ExecutionContext::remote;
    from.origin_url = "https://app.example.org";
    EXPECT_EQ(remote.check(from).kind, AccessDecision::Kind::plugin);
    from.origin_url = "https://example.com";
    EXPECT_EQ(remote.check(from).kind, AccessDecision::Kind::refused);
    EXPECT_EQ(remote.check(call).kind, AccessDecision::Kind::refused); // local call, remote-only grant
}

TEST_F(Commands, HandlerOutlivesTheContextItCameFrom) {
    shell::CommandHandler handler;
    {
        const AppContext temporary = build_app_context(std::shared_ptr<const assets::FrontendAssets>{});
        // The handler is called after temporary has been destroyed, so it must not depend on that
        // AppContext still existing.
        handler = make_command_handler(temporary);
    }
    const auto r = handler(shell::InvokeRequest{"plugin:app|name", "{}", local, &window_});
    EXPECT_EQ(r.value_json, "\"Vantry\"");
}

// Whether a script reaches the bridge's global: "window.vantry", "globalThis?.vantry",
// window["vantry"], "vantry.invoke", with any spacing.
bool reaches_bridge(const std::string& source) {
    // Whitespace is stripped first, so "window ?. vantry" becomes "window?.vantry" and matches a
    // needle.
    std::string text;
    for (char c : source)
        if (!std::isspace(static_cast<unsigned char>(c))) text += c;
    // JavaScript identifier characters, used to reject matches that run into a longer name.
    auto ident = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$'; };
    for (const char* needle : {"window.vantry", "window?.vantry", "globalThis.vantry", "globalThis?.vantry", "self.vantry",
                               "window['vantry']", "window[\"vantry\"]", "window[`vantry`]", "vantry.invoke", "vantry?.invoke"}) {
        const std::string n = needle;
        // Every occurrence of each needle is tried, moving one character past the last one found.
        for (auto at = text.find(n); at != std::string::npos; at = text.find(n, at + 1)) {
            // Both ends must fall on a boundary, so "window.vantryish" or "myvantry.invoke" do not
            // count.
            bool starts = at == 0 || !ident(text[at - 1]);
            bool ends = at + n.size() == text.size() || !ident(text[at + n.size()]);
            if (starts && ends) return true;
        }
    }
    return false;
}

TEST(FrontEnd, BridgeDetection) {
    EXPECT_TRUE(reaches_bridge("await window.vantry.invoke('plugin:app|version')"));
    EXPECT_TRUE(reaches_bridge("window ?. vantry"));
    EXPECT_TRUE(reaches_bridge("const v = window[ \"vantry\" ];"));
    EXPECT_TRUE(reaches_bridge("x=vantry.invoke"));
    // The template string holds "vantry-export" but no needle, and "window.vantryish" fails the
    // end boundary.
    EXPECT_FALSE(reaches_bridge("const name = `vantry-export-${key}.json`; window.vantryish = 1;"));
}

// The page never uses the bridge: no file of the front end (its sources, public files and the built
// table's files when present) reaches the injected global.
TEST(FrontEnd, SendsNoCommand) {
    namespace fs = std::filesystem;
    // VANTRY_SOURCE_DIR supplies the source root, and index.html is scanned unconditionally.
    const fs::path top = VANTRY_SOURCE_DIR;
    std::vector<fs::path> files{top / "web/index.html"};
    for (const char* dir : {"web/src", "web/public", "dist"}) {
        // Directories that do not exist are skipped, so "dist" counts only after a front-end
        // build.
        if (!fs::exists(top / dir)) continue;
        for (const auto& e : fs::recursive_directory_iterator(top / dir))
            if (e.is_regular_file()) files.push_back(e.path());
    }
    std::size_t scanned = 0;
    for (const auto& f : files) {
        const auto ext = f.extension().string();
        // Only script and HTML files are read; every other file in these trees is ignored.
        if (ext != ".ts" && ext != ".tsx" && ext != ".js" && ext != ".jsx" && ext != ".mjs" && ext != ".html") continue;
        std::ifstream in(f, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_FALSE(reaches_bridge(text.str())) << f;
        ++scanned;
    }
    // Requiring more than one scanned file keeps a wrong source root or an empty tree from passing
    // without any check.
    EXPECT_GT(scanned, 1u);
}

} // namespace
} // namespace vantry::context

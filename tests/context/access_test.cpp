/*
 * Checks the permission manifests from build_manifests and the tables that resolve_capability
 * derives from app_capability. There are eleven manifests, and each one's entries are exactly one
 * allow and one deny per command. Each default group lists members that exist in its own manifest,
 * and the resolved tables hold 92 allowed commands, each with a single local grant to window
 * "main". The file also covers resolution inputs that throw context_error, denials reached through
 * deny entries, and the GlobPattern matcher with its compile errors.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "context/access.h"
#include "context/app_config.h"

namespace vantry::context {
namespace {

// Turns a command name into the form used in entry identifiers. For example,
// "set_as_windows_menu_for_nsapp" becomes "set-as-windows-menu-for-nsapp".
std::string dashed(std::string s) {
    std::replace(s.begin(), s.end(), '_', '-');
    return s;
}

// Each row gives, for one manifest, its number of commands, its entries (always twice the
// commands), the size of its default group, and how many of its commands the resolved tables
// allow. These can differ, for example core:webview has 18 commands but only 4 allowed, and log
// has one default member but none allowed.
TEST(Manifests, CountsPerManifest) {
    struct Row {
        const char* key;
        std::size_t commands, entries, default_members, allowed;
    };
    const Row rows[] = {
        {"core", 0, 0, 9, 0},
        {"core:app", 15, 30, 8, 8},
        {"core:event", 4, 8, 4, 4},
        {"core:image", 5, 10, 5, 5},
        {"core:menu", 22, 44, 22, 22},
        {"core:path", 8, 16, 8, 8},
        {"core:resources", 1, 2, 1, 1},
        {"core:tray", 12, 24, 12, 12},
        {"core:webview", 18, 36, 4, 4},
        {"core:window", 78, 156, 28, 28},
        {"log", 1, 2, 1, 0},
    };
    const ManifestMap manifests = build_manifests();
    const ResolvedTables tables = resolve_capability(manifests, app_capability());

    std::vector<std::string> keys;
    for (const auto& [key, m] : manifests) keys.push_back(key);
    std::vector<std::string> expected_keys;
    for (const auto& r : rows) expected_keys.emplace_back(r.key);
    // Keys are compared byte by byte, so "core" sorts before "core:app" as its prefix, and "log"
    // comes after every "core:" key.
    EXPECT_EQ(keys, expected_keys); // map order is byte order, and the table lists them that way

    std::size_t commands = 0, entries = 0;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.key);
        const PluginManifest& m = manifests.at(r.key);
        EXPECT_EQ(manifest_commands(r.key).size(), r.commands);
        EXPECT_EQ(m.entries.size(), r.entries);
        ASSERT_TRUE(m.default_group);
        EXPECT_EQ(m.default_group->identifier, "default");
        EXPECT_EQ(m.default_group->description, "");
        EXPECT_EQ(m.default_group->members.size(), r.default_members);
        EXPECT_TRUE(m.groups.empty());
        EXPECT_FALSE(m.global_scope_schema);
        // An empty command name yields the prefix shared by this manifest's full command names.
        // Counting the allowed keys that start with it gives this manifest's share.
        const std::string prefix = full_command_name(r.key, "");
        auto allowed = std::count_if(tables.allowed_commands.begin(), tables.allowed_commands.end(),
                                     [&](const auto& kv) { return kv.first.starts_with(prefix); });
        // "core" has no commands of its own, so its allowed count is not compared.
        if (std::string_view(r.key) != "core") { EXPECT_EQ(static_cast<std::size_t>(allowed), r.allowed); }
        commands += r.commands;
        entries += r.entries;
    }
    // Summing the column gives 0+15+4+5+22+8+1+12+18+78+1 = 164 commands, with two entries each
    // for 328.
    EXPECT_EQ(commands, 164u);
    EXPECT_EQ(entries, 328u);
}

// entries.at throws std::out_of_range for a missing identifier, so every command must have both an
// "allow-" and a "deny-" entry under its dashed name. Each of these names only that command, in
// one list, and sets no description, scopes, platforms or version.
TEST(Manifests, EntriesAreOneAllowAndOneDenyPerCommand) {
    const ManifestMap manifests = build_manifests();
    for (const auto& [key, m] : manifests) {
        SCOPED_TRACE(key);
        std::vector<std::string> expected_ids;
        for (const auto& command : manifest_commands(key)) {
            SCOPED_TRACE(command);
            const PermissionEntry& allow = m.entries.at("allow-" + dashed(command));
            const PermissionEntry& deny = m.entries.at("deny-" + dashed(command));
            EXPECT_EQ(allow.commands_allow, std::vector<std::string>{command});
            EXPECT_TRUE(allow.commands_deny.empty());
            EXPECT_EQ(deny.commands_deny, std::vector<std::string>{command});
            EXPECT_TRUE(deny.commands_allow.empty());
            for (const auto* e : {&allow, &deny}) {
                EXPECT_FALSE(e->description || e->scope_allow || e->scope_deny || e->platforms || e->version);
            }
            expected_ids.push_back(allow.identifier);
            expected_ids.push_back(deny.identifier);
        }
        std::sort(expected_ids.begin(), expected_ids.end());
        std::vector<std::string> ids;
        for (const auto& [id, e] : m.entries) {
            EXPECT_EQ(id, e.identifier);
            ids.push_back(id);
        }
        // The map iterates in identifier order and each key equals its entry's identifier.
        // Matching the sorted expected list therefore shows there are no extra entries.
        EXPECT_EQ(ids, expected_ids); // nothing else, ordered by identifier
    }
    // Every underscore in a name with several of them is dashed, not just the first.
    EXPECT_TRUE(manifests.at("core:menu").entries.contains("allow-set-as-windows-menu-for-nsapp"));
    EXPECT_TRUE(manifests.at("core:menu").entries.contains("deny-set-as-windows-menu-for-nsapp"));
}

TEST(Manifests, DefaultGroupMembersInOrder) {
    const ManifestMap manifests = build_manifests();
    // Members keep the order in which they were listed, not sorted order. core's members are
    // qualified references of the form "<manifest>:default" to the other manifests' default
    // groups.
    EXPECT_EQ(manifests.at("core").default_group->members,
              (std::vector<std::string>{"core:path:default", "core:event:default", "core:window:default", "core:webview:default",
                                        "core:app:default", "core:image:default", "core:resources:default", "core:menu:default",
                                        "core:tray:default"}));
    EXPECT_EQ(
        manifests.at("core:app").default_group->members,
        (std::vector<std::string>{"allow-version", "allow-name", "allow-shell-version", "allow-identifier", "allow-bundle-type",
                                  "allow-register-listener", "allow-remove-listener", "allow-supports-multiple-windows"}));
    EXPECT_EQ(manifests.at("core:webview").default_group->members,
              (std::vector<std::string>{"allow-get-all-webviews", "allow-webview-position", "allow-webview-size",
                                        "allow-internal-toggle-devtools"}));
    EXPECT_EQ(manifests.at("log").default_group->members, std::vector<std::string>{"allow-log"});
    const auto& window = manifests.at("core:window").default_group->members;
    EXPECT_EQ(window.front(), "allow-get-all-windows");
    EXPECT_EQ(window.back(), "allow-internal-toggle-maximize");
    // Members reference their own manifest's entries, which exist.
    for (const auto& [key, m] : manifests) {
        if (key == "core") continue;
        for (const auto& member : m.default_group->members) { EXPECT_TRUE(m.entries.contains(member)) << member; }
    }
}

// The 92 expected keys, in byte order, take the form "plugin:<name>|<command>" with underscores
// kept. Per manifest they are app 8, event 4, image 5, menu 22, path 8, resources 1, tray 12,
// webview 4 and window 28, which sum to 92.
const std::vector<std::string> allowed_keys = {
    "plugin:app|bundle_type",
    "plugin:app|identifier",
    "plugin:app|name",
    "plugin:app|register_listener",
    "plugin:app|remove_listener",
    "plugin:app|shell_version",
    "plugin:app|supports_multiple_windows",
    "plugin:app|version",
    "plugin:event|emit",
    "plugin:event|emit_to",
    "plugin:event|listen",
    "plugin:event|unlisten",
    "plugin:image|from_bytes",
    "plugin:image|from_path",
    "plugin:image|new",
    "plugin:image|rgba",
    "plugin:image|size",
    "plugin:menu|append",
    "plugin:menu|create_default",
    "plugin:menu|get",
    "plugin:menu|insert",
    "plugin:menu|is_checked",
    "plugin:menu|is_enabled",
    "plugin:menu|items",
    "plugin:menu|new",
    "plugin:menu|popup",
    "plugin:menu|prepend",
    "plugin:menu|remove",
    "plugin:menu|remove_at",
    "plugin:menu|set_accelerator",
    "plugin:menu|set_as_app_menu",
    "plugin:menu|set_as_help_menu_for_nsapp",
    "plugin:menu|set_as_window_menu",
    "plugin:menu|set_as_windows_menu_for_nsapp",
    "plugin:menu|set_checked",
    "plugin:menu|set_enabled",
    "plugin:menu|set_icon",
    "plugin:menu|set_text",
    "plugin:menu|text",
    "plugin:path|basename",
    "plugin:path|dirname",
    "plugin:path|extname",
    "plugin:path|is_absolute",
    "plugin:path|join",
    "plugin:path|normalize",
    "plugin:path|resolve",
    "plugin:path|resolve_directory",
    "plugin:resources|close",
    "plugin:tray|get_by_id",
    "plugin:tray|new",
    "plugin:tray|remove_by_id",
    "plugin:tray|set_icon",
    "plugin:tray|set_icon_as_template",
    "plugin:tray|set_icon_with_as_template",
    "plugin:tray|set_menu",
    "plugin:tray|set_show_menu_on_left_click",
    "plugin:tray|set_temp_dir_path",
    "plugin:tray|set_title",
    "plugin:tray|set_tooltip",
    "plugin:tray|set_visible",
    "plugin:webview|get_all_webviews",
    "plugin:webview|internal_toggle_devtools",
    "plugin:webview|webview_position",
    "plugin:webview|webview_size",
    "plugin:window|activity_name",
    "plugin:window|available_monitors",
    "plugin:window|current_monitor",
    "plugin:window|cursor_position",
    "plugin:window|get_all_windows",
    "plugin:window|inner_position",
    "plugin:window|inner_size",
    "plugin:window|internal_toggle_maximize",
    "plugin:window|is_always_on_top",
    "plugin:window|is_closable",
    "plugin:window|is_decorated",
    "plugin:window|is_enabled",
    "plugin:window|is_focused",
    "plugin:window|is_fullscreen",
    "plugin:window|is_maximizable",
    "plugin:window|is_maximized",
    "plugin:window|is_minimizable",
    "plugin:window|is_minimized",
    "plugin:window|is_resizable",
    "plugin:window|is_visible",
    "plugin:window|monitor_from_point",
    "plugin:window|outer_position",
    "plugin:window|outer_size",
    "plugin:window|primary_monitor",
    "plugin:window|scale_factor",
    "plugin:window|scene_identifier",
    "plugin:window|theme",
    "plugin:window|title",
};

TEST(ResolvedTables, ExactlyTheNinetyTwoLocalGrantsToMain) {
    const CommandAuthority authority = build_command_authority();
    const ResolvedTables& tables = authority.tables();
    ASSERT_EQ(allowed_keys.size(), 92u);
    std::vector<std::string> keys;
    for (const auto& [name, grants] : tables.allowed_commands) {
        SCOPED_TRACE(name);
        keys.push_back(name);
        // Each allowed command carries exactly one grant: local context, no remote URL, window
        // pattern "main", no webviews and no scope.
        ASSERT_EQ(grants.size(), 1u);
        const CommandGrant& g = grants[0];
        EXPECT_EQ(g.context, ExecutionContext::local);
        EXPECT_FALSE(g.remote_url);
        ASSERT_EQ(g.windows.size(), 1u);
        EXPECT_EQ(g.windows[0].text(), "main");
        EXPECT_TRUE(g.webviews.empty());
        EXPECT_FALSE(g.scope_id);
    }
    EXPECT_EQ(keys, allowed_keys); // in byte order
    // Beyond the grants, the tables hold no denials and no command or global scopes, and
    // application commands are not checked.
    EXPECT_TRUE(tables.denied_commands.empty());
    EXPECT_TRUE(tables.command_scopes.empty());
    EXPECT_TRUE(tables.global_scopes.empty());
    EXPECT_FALSE(tables.app_commands_checked);
    EXPECT_EQ(authority.manifests().size(), 11u);
}

TEST(ResolvedTables, FailuresWhileBuilding) {
    const ManifestMap manifests = build_manifests();
    Capability capability = app_capability();
    // Three inputs must throw context_error: a window pattern with an unclosed bracket, a
    // permission naming an unknown manifest, and one naming an unknown entry in a known manifest.
    capability.windows = {"[main"};
    EXPECT_THROW(resolve_capability(manifests, capability), context_error);

    capability = app_capability();
    capability.permissions = {"core:nothing:default"};
    EXPECT_THROW(resolve_capability(manifests, capability), context_error);
    // capability still holds the altered permissions from the previous step, so only the
    // permission list differs between these two calls.
    capability.permissions = {"core:app:allow-nothing"};
    EXPECT_THROW(resolve_capability(manifests, capability), context_error);

    // A reached deny entry lands in the denied table; a group reached twice adds its grants once.
    capability.permissions = {"core:default", "core:app:default", "core:window:deny-title"};
    // core:default and core:app:default both reach core:app's default group, yet
    // "plugin:app|version" keeps a single grant. The deny entry is added to denied_commands while
    // the allowed table stays at 92.
    const ResolvedTables tables = resolve_capability(manifests, capability);
    EXPECT_EQ(tables.allowed_commands.size(), 92u);
    EXPECT_EQ(tables.allowed_commands.at("plugin:app|version").size(), 1u);
    ASSERT_EQ(tables.denied_commands.size(), 1u);
    EXPECT_TRUE(tables.denied_commands.contains("plugin:window|title"));
}

TEST(GlobPattern, MatchesAndCompiles) {
    struct Case {
        const char* pattern;
        const char* text;
        bool match;
    };
    // The cases cover this syntax: "*" matches any run including an empty one, "?" exactly one
    // character, "[...]" a set with ranges, and "[!...]" its negation. A "]" first in a set is
    // literal, and "**" acts like "*".
    const Case cases[] = {
        {"main", "main", true},  {"main", "main2", false}, {"main", "mai", false},    {"main", "", false},
        {"*", "", true},         {"*", "anything", true},  {"m*n", "main", true},     {"m*n", "mainx", false},
        {"ma?n", "main", true},  {"ma?n", "man", false},   {"[mn]ain", "nain", true}, {"[a-c]x", "bx", true},
        {"[a-c]x", "dx", false}, {"[!a-c]x", "dx", true},  {"[!a-c]x", "ax", false},  {"*-*", "a-b", true},
        {"[]]", "]", true},      {"a**b", "ab", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.text);
        EXPECT_EQ(GlobPattern(c.pattern).matches(c.text), c.match);
    }
    // Each bad pattern fails when it is compiled: an unclosed set, an unfinished negation, a
    // reversed range, and "x[]", where the "]" counts as a set member and leaves the set open.
    for (const char* bad : {"[main", "[!", "[z-a]", "x[]"}) EXPECT_THROW(GlobPattern{bad}, context_error) << bad;
}

} // namespace
} // namespace vantry::context

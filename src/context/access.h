#pragma once
// Which commands a page may send to the shell: the permission manifests of the shell's core plug-ins,
// the tables resolved from the window's capability, and the check made for every command.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantry::context {

// A glob over labels and addresses: "*" any run, "?" any one character, "[abc]", "[a-z]", "[!a]".
class GlobPattern {
public:
    // Throws context_error when the pattern does not compile (an unclosed or reversed set).
    explicit GlobPattern(std::string_view pattern);
    bool matches(std::string_view text) const;
    const std::string& text() const { return text_; }

private:
    struct Token {
        enum class Kind { literal, any_one, any_run, set };
        explicit Token(Kind k, char c = 0) : kind(k), ch(c) {}
        Kind kind;
        char ch;
        bool negated = false;
        std::vector<std::pair<char, char>> ranges;
    };
    bool match_from(std::size_t token, std::string_view text) const;
    std::string text_;
    std::vector<Token> tokens_;
};

struct PermissionEntry {
    std::string identifier;
    std::vector<std::string> commands_allow;
    std::vector<std::string> commands_deny;
    std::optional<std::string> description;
    std::optional<std::vector<std::string>> scope_allow; // JSON values
    std::optional<std::vector<std::string>> scope_deny;
    std::optional<std::vector<std::string>> platforms; // absent: every platform
    std::optional<std::uint32_t> version;
};

struct PermissionGroup {
    std::string identifier;
    std::string description;
    std::vector<std::string> members; // permission references, in stored order
};

struct PluginManifest {
    std::optional<PermissionGroup> default_group;
    std::map<std::string, PermissionEntry> entries;
    std::map<std::string, PermissionGroup> groups;
    std::optional<std::string> global_scope_schema; // JSON
};

// Keyed by manifest key ("core", "core:window", "log", ...), byte order.
using ManifestMap = std::map<std::string, PluginManifest>;

// The eleven manifests of the shell's core and the "log" plug-in.
ManifestMap build_manifests();

// The command names of one manifest, in the order its entries were declared.
std::vector<std::string> manifest_commands(std::string_view manifest_key);

enum class ExecutionContext { local, remote };

struct CommandGrant {
    ExecutionContext context = ExecutionContext::local;
    std::optional<GlobPattern> remote_url; // only with a remote context
    std::vector<GlobPattern> windows;
    std::vector<GlobPattern> webviews;
    std::optional<std::uint64_t> scope_id;
};

using CommandTable = std::map<std::string, std::vector<CommandGrant>>; // full command name -> grants

struct ScopeValues {
    std::vector<std::string> allow; // JSON values
    std::vector<std::string> deny;
};

struct ResolvedTables {
    CommandTable allowed_commands;
    CommandTable denied_commands;
    std::map<std::uint64_t, ScopeValues> command_scopes;
    std::map<std::string, ScopeValues> global_scopes;
    bool app_commands_checked = false;
};

// What a capability grants and to whom.
struct Capability {
    std::string identifier;
    ExecutionContext context = ExecutionContext::local;
    std::vector<std::string> remote_urls;
    std::vector<std::string> windows;
    std::vector<std::string> webviews;
    std::vector<std::string> permissions; // permission references
};

// The program's one capability: window "main", local origin, "core:default".
Capability app_capability();

// "plugin:" + plug-in name + "|" + command; the plug-in name is the manifest key without "core:".
std::string full_command_name(std::string_view manifest_key, std::string_view command);

// Expands the capability's references through the manifests and fills the tables; every pattern is
// compiled here. Throws context_error on an unknown reference or a pattern that does not compile.
ResolvedTables resolve_capability(const ManifestMap& manifests, const Capability& capability);

// One command as the page sent it, with what the shell knows of the caller.
struct CommandCall {
    std::string_view name;
    ExecutionContext origin = ExecutionContext::local;
    std::string_view origin_url;   // the calling document's origin
    std::string_view window_label; // empty when the caller's window is unknown
    std::string_view webview_label;
};

struct AccessDecision {
    enum class Kind {
        plugin,      // allowed; goes to plug-in `plugin`, command `command`
        app_command, // a name without "plugin:" from the local origin: the application's own handler
        refused,     // `error` says why
    };
    Kind kind = Kind::refused;
    std::string plugin;
    std::string command;
    std::string error;
};

class CommandAuthority {
public:
    CommandAuthority(ManifestMap manifests, ResolvedTables tables);

    const ManifestMap& manifests() const { return manifests_; }
    const ResolvedTables& tables() const { return tables_; }

    // Decides one call: denials first, then grants (their context and window or web-view pattern).
    AccessDecision check(const CommandCall& call) const;

private:
    static bool grant_matches(const CommandGrant& grant, const CommandCall& call);
    ManifestMap manifests_;
    ResolvedTables tables_;
};

// Manifests, then tables resolved from the program's capability, then the authority over both.
CommandAuthority build_command_authority();

} // namespace vantry::context

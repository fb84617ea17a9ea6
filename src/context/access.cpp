/*
 * Turns the generated manifest sources into permission manifests, expands the program's capability
 * through them into allow and deny tables keyed by full command name, and decides each command
 * call against those tables. build_command_authority runs the steps in order: build_manifests,
 * then resolve_capability with app_capability, then a CommandAuthority that owns both results.
 * Resolver walks permission references depth-first. Every window, web-view and remote-address
 * GlobPattern is compiled during resolution, so check only has to match.
 */
#include "context/access.h"

#include <set>
#include <utility>

#include "context/app_config.h"

namespace vantry::context {
namespace {

#include "context/manifest_data.inc"

constexpr std::string_view plugin_prefix = "plugin:";

// Joins verb and command with '-' and turns each '_' in the command into '-': ("allow",
// "set_title") gives "allow-set-title".
std::string entry_id(std::string_view verb, std::string_view command) {
    std::string id(verb);
    id += '-';
    for (char c : command) id += c == '_' ? '-' : c;
    return id;
}

// "core:app:default" names "default" in manifest "core:app"; "allow-version" names an item of `current`.
std::pair<std::string, std::string> split_reference(std::string_view reference, std::string_view current) {
    // rfind splits at the last colon, so manifest keys may themselves contain colons:
    // "core:default" names "default" in manifest "core".
    auto colon = reference.rfind(':');
    if (colon == std::string_view::npos) return {std::string(current), std::string(reference)};
    return {std::string(reference.substr(0, colon)), std::string(reference.substr(colon + 1))};
}

// Collects the permission entries reached from a capability's references, depth-first and in
// member order, each paired with the key of the manifest it came from.
struct Resolver {
    const ManifestMap& manifests;
    std::set<std::pair<std::string, std::string>> seen;
    std::vector<std::pair<std::string, const PermissionEntry*>> reached; // manifest key, entry

    void expand(std::string_view reference, std::string_view current) {
        auto [key, id] = split_reference(reference, current);
        auto manifest = manifests.find(key);
        if (manifest == manifests.end()) throw context_error("unknown permission: " + std::string(reference));
        // A (manifest, id) pair seen before is skipped, which ends cycles between groups and keeps
        // an entry from being reached twice.
        if (!seen.emplace(key, id).second) return;
        const auto& m = manifest->second;
        const PermissionGroup* group = nullptr;
        // The default group is tried first, then the named groups; an id that matches neither must
        // be an entry of the manifest, or the reference throws.
        if (m.default_group && m.default_group->identifier == id)
            group = &*m.default_group;
        else if (auto g = m.groups.find(id); g != m.groups.end())
            group = &g->second;
        if (group) {
            for (const auto& member : group->members) expand(member, key);
            return;
        }
        auto entry = m.entries.find(id);
        if (entry == m.entries.end()) throw context_error("unknown permission: " + std::string(reference));
        reached.emplace_back(key, &entry->second);
    }
};

// A local capability yields one grant, and a remote one yields one grant per remote address, so it
// yields none when it lists no addresses. Each grant gets its own copies of the compiled window
// and web-view patterns.
std::vector<CommandGrant> grants_for(const Capability& capability, std::optional<std::uint64_t> scope_id) {
    std::vector<GlobPattern> windows, webviews;
    for (const auto& w : capability.windows) windows.emplace_back(w);
    for (const auto& w : capability.webviews) webviews.emplace_back(w);
    std::vector<CommandGrant> grants;
    if (capability.context == ExecutionContext::local) {
        grants.push_back({ExecutionContext::local, std::nullopt, windows, webviews, scope_id});
    } else {
        for (const auto& url : capability.remote_urls)
            grants.push_back({ExecutionContext::remote, GlobPattern(url), windows, webviews, scope_id});
    }
    return grants;
}

} // namespace

// ---- glob patterns ----

GlobPattern::GlobPattern(std::string_view pattern) : text_(pattern) {
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        char c = pattern[i];
        if (c == '*') {
            // Consecutive stars collapse into one any_run token, so match_from does not backtrack
            // over the same splits more than once.
            if (tokens_.empty() || tokens_.back().kind != Token::Kind::any_run) tokens_.emplace_back(Token::Kind::any_run);
        } else if (c == '?') {
            tokens_.emplace_back(Token::Kind::any_one);
        } else if (c == '[') {
            Token set(Token::Kind::set);
            std::size_t j = i + 1;
            if (j < pattern.size() && pattern[j] == '!') {
                set.negated = true;
                ++j;
            }
            bool first = true;
            // The first character after '[' or '[!' is taken as a member even when it is ']', so
            // "[]]" matches ']'.
            for (; j < pattern.size() && (first || pattern[j] != ']'); ++j, first = false) {
                char lo = pattern[j], hi = lo;
                // A '-' forms a range only when a character other than ']' follows it, so in
                // "[a-]" the '-' is a plain member.
                if (j + 2 < pattern.size() && pattern[j + 1] == '-' && pattern[j + 2] != ']') {
                    hi = pattern[j + 2];
                    j += 2;
                    if (static_cast<unsigned char>(hi) < static_cast<unsigned char>(lo))
                        throw context_error("invalid range in pattern: " + text_);
                }
                set.ranges.emplace_back(lo, hi);
            }
            // Running off the end without a closing ']' throws. Otherwise i lands on the ']', and
            // the outer loop's increment steps past it.
            if (j >= pattern.size()) throw context_error("unclosed '[' in pattern: " + text_);
            tokens_.push_back(std::move(set));
            i = j;
        } else {
            tokens_.emplace_back(Token::Kind::literal, c);
        }
    }
}

bool GlobPattern::match_from(std::size_t t, std::string_view s) const {
    for (; t < tokens_.size(); ++t) {
        const Token& tok = tokens_[t];
        if (tok.kind == Token::Kind::any_run) {
            // any_run tries every split, from consuming nothing up to the whole rest, and succeeds
            // as soon as one remainder matches the remaining tokens.
            for (std::size_t skip = 0; skip <= s.size(); ++skip)
                if (match_from(t + 1, s.substr(skip))) return true;
            return false;
        }
        if (s.empty()) return false;
        char c = s.front();
        bool ok = true;
        if (tok.kind == Token::Kind::literal) {
            ok = c == tok.ch;
        } else if (tok.kind == Token::Kind::set) {
            bool in = false;
            // Set members compare as unsigned bytes, and negation flips the membership result.
            auto u = static_cast<unsigned char>(c);
            for (auto [lo, hi] : tok.ranges)
                in = in || (u >= static_cast<unsigned char>(lo) && u <= static_cast<unsigned char>(hi));
            ok = in != tok.negated;
        }
        if (!ok) return false;
        s.remove_prefix(1);
    }
    // Every token must be used and every character consumed, so "ma?" does not match "main".
    return s.empty();
}

bool GlobPattern::matches(std::string_view text) const { return match_from(0, text); }

// ---- manifests and resolution ----

ManifestMap build_manifests() {
    ManifestMap manifests;
    for (const auto& src : manifest_sources()) {
        PluginManifest m;
        PermissionGroup group{"default", "", {}};
        for (auto member : src.extra_members) group.members.emplace_back(member);
        // Each command gets an allow- and a deny- entry. Only the allow entries of the first
        // `covered` commands join the default group, after its extra members.
        for (std::size_t i = 0; i < src.commands.size(); ++i) {
            std::string command(src.commands[i]);
            PermissionEntry allow, deny;
            allow.identifier = entry_id("allow", command);
            allow.commands_allow = {command};
            deny.identifier = entry_id("deny", command);
            deny.commands_deny = {command};
            if (i < src.covered) group.members.push_back(allow.identifier);
            m.entries.emplace(allow.identifier, std::move(allow));
            m.entries.emplace(deny.identifier, std::move(deny));
        }
        m.default_group = std::move(group);
        manifests.emplace(std::string(src.key), std::move(m));
    }
    return manifests;
}

// Returns the commands of the first source with that key, or an empty list for an unknown key.
std::vector<std::string> manifest_commands(std::string_view manifest_key) {
    for (const auto& src : manifest_sources())
        if (src.key == manifest_key) return {src.commands.begin(), src.commands.end()};
    return {};
}

Capability app_capability() {
    return Capability{
        .identifier = "default",
        .context = ExecutionContext::local,
        .remote_urls = {},
        .windows = {"main"},
        .webviews = {},
        .permissions = {"core:default"},
    };
}

std::string full_command_name(std::string_view manifest_key, std::string_view command) {
    constexpr std::string_view core = "core:";
    // "core:window" with "create" gives "plugin:window|create", while "log" keeps its whole key.
    if (manifest_key.starts_with(core)) manifest_key.remove_prefix(core.size());
    std::string name(plugin_prefix);
    name += manifest_key;
    name += '|';
    name += command;
    return name;
}

ResolvedTables resolve_capability(const ManifestMap& manifests, const Capability& capability) {
    Resolver resolver{manifests, {}, {}};
    for (const auto& reference : capability.permissions) resolver.expand(reference, "");

    ResolvedTables tables;
    // Scope ids start at 1. Each reached entry with allow or deny scope values takes one id, and
    // every grant that entry produces shares it.
    std::uint64_t next_scope = 1;
    for (const auto& [key, entry] : resolver.reached) {
        std::optional<std::uint64_t> scope_id;
        if (entry->scope_allow || entry->scope_deny) {
            scope_id = next_scope++;
            tables.command_scopes[*scope_id] = {entry->scope_allow.value_or(std::vector<std::string>{}),
                                                entry->scope_deny.value_or(std::vector<std::string>{})};
        }
        for (const auto& command : entry->commands_allow) {
            auto& grants = tables.allowed_commands[full_command_name(key, command)];
            for (auto& g : grants_for(capability, scope_id)) grants.push_back(std::move(g));
        }
        for (const auto& command : entry->commands_deny) {
            auto& grants = tables.denied_commands[full_command_name(key, command)];
            for (auto& g : grants_for(capability, scope_id)) grants.push_back(std::move(g));
        }
    }
    // While this is false, check sends any non-plugin name from the local origin to the
    // application without consulting the tables.
    tables.app_commands_checked = false;
    return tables;
}

// ---- the check ----

CommandAuthority::CommandAuthority(ManifestMap manifests, ResolvedTables tables)
    : manifests_(std::move(manifests)), tables_(std::move(tables)) {}

bool CommandAuthority::grant_matches(const CommandGrant& grant, const CommandCall& call) {
    // The call's origin must equal the grant's context. A remote grant also needs its address
    // pattern to match the caller's origin address.
    if (grant.context != call.origin) return false;
    if (grant.context == ExecutionContext::remote && !(grant.remote_url && grant.remote_url->matches(call.origin_url)))
        return false;
    // After that, a window or web-view pattern must match. An empty label skips its list, so a
    // call with both labels empty never matches.
    if (!call.window_label.empty())
        for (const auto& p : grant.windows)
            if (p.matches(call.window_label)) return true;
    if (!call.webview_label.empty())
        for (const auto& p : grant.webviews)
            if (p.matches(call.webview_label)) return true;
    return false;
}

AccessDecision CommandAuthority::check(const CommandCall& call) const {
    const std::string name(call.name);
    AccessDecision decision;
    if (call.name.starts_with(plugin_prefix)) {
        auto rest = call.name.substr(plugin_prefix.size());
        // The text after "plugin:" splits at the first '|'. Without a '|', the whole rest is the
        // plug-in name and the command stays empty.
        auto bar = rest.find('|');
        decision.plugin = std::string(rest.substr(0, bar));
        if (bar != std::string_view::npos) decision.command = std::string(rest.substr(bar + 1));
    } else {
        decision.command = name;
        if (call.origin == ExecutionContext::local && !tables_.app_commands_checked) {
            decision.kind = AccessDecision::Kind::app_command;
            return decision;
        }
    }

    auto refuse = [&] {
        decision.kind = AccessDecision::Kind::refused;
        decision.error = "Command " + name + " not allowed by ACL";
        return decision;
    };
    auto any_match = [&](const CommandTable& table) {
        auto it = table.find(name);
        if (it == table.end()) return false;
        for (const auto& grant : it->second)
            if (grant_matches(grant, call)) return true;
        return false;
    };
    // A matching denial wins over any grant, and a name that is missing from the allow table is
    // refused.
    if (any_match(tables_.denied_commands) || !any_match(tables_.allowed_commands)) return refuse();
    // An allowed name without "plugin:", such as one from a remote origin, is reported as an
    // application command.
    decision.kind = decision.plugin.empty() ? AccessDecision::Kind::app_command : AccessDecision::Kind::plugin;
    return decision;
}

CommandAuthority build_command_authority() {
    auto manifests = build_manifests();
    auto tables = resolve_capability(manifests, app_capability());
    return CommandAuthority(std::move(manifests), std::move(tables));
}

} // namespace vantry::context

/*
 * Builds the fixed schema cache the fuzz harnesses plan against, parses the compact text form of a
 * request into an http::Request, and gives fault and check_reply for stopping a run on outcomes
 * the sanitizers would not flag. schema() builds its cache on the first call and returns the same
 * object afterwards, with table() deriving each column's type from its name.
 */
#pragma once
// What the harnesses share: a schema cache shaped like the planner's tables (with embeds and
// procedures) and the small text form of a request that the REST corpus is written in.
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "http/message.h"
#include "rest/schema.h"

namespace vantry::fuzz {

// The type comes from the name alone: "id" and any "_id" column are uuid, "done" boolean,
// "position" integer, the rest text; every column but "id" has the third field true and only
// "search" the fifth. The primary key doubles as the one unique key and defaults to {"id"}.
inline rest::Relation table(std::string name, std::vector<std::string> columns, std::vector<std::string> pk = {"id"}) {
    rest::Relation r;
    r.name = std::move(name);
    for (auto& c : columns) {
        std::string type = c == "id" || c.ends_with("_id") ? "uuid"
                           : c == "done"                   ? "boolean"
                           : c == "position"               ? "integer"
                                                           : "text";
        r.columns.push_back(rest::Column{c, type, c != "id", std::nullopt, c == "search"});
    }
    r.primary_key = pk;
    r.unique_keys.push_back(pk);
    return r;
}

inline const rest::SchemaCache& schema() {
    // A function-local static is initialised once, thread-safely, on the first call.
    static const rest::SchemaCache s = [] {
        rest::SchemaCache s;
        auto tasks = table("tasks", {"id", "user_id", "list_id", "title", "done", "due", "position", "created_at", "search"});
        // Index 3 is "title" in the list above; it alone gets a default expression.
        tasks.columns[3].default_expr = "''::text";
        s.relations.emplace("tasks", tasks);
        s.relations.emplace("lists", table("lists", {"id", "owner_id", "name", "created_at"}));
        s.relations.emplace("items", table("items", {"id", "list_id", "name", "done", "position"}));
        s.relations.emplace("profiles", table("profiles", {"id", "name", "avatar_url"}));
        s.relations.emplace("messages",
                            table("messages", {"id", "conversation_id", "user_id", "reviewer_id", "body", "created_at"}));
        s.relations.emplace("conversations", table("conversations", {"id", "title"}));
        // members has no id column, so its primary key is the group_id and user_id pair.
        s.relations.emplace("members", table("members", {"group_id", "user_id", "role"}, {"group_id", "user_id"}));
        s.foreign_keys.push_back({"items_list_id_fkey", "items", {"list_id"}, "lists", {"id"}});
        s.foreign_keys.push_back({"tasks_list_id_fkey", "tasks", {"list_id"}, "lists", {"id"}});
        s.foreign_keys.push_back({"messages_user_id_fkey", "messages", {"user_id"}, "profiles", {"id"}});
        // Two foreign keys run from messages to profiles, giving two links between the same pair
        // of tables.
        s.foreign_keys.push_back({"messages_reviewer_id_fkey", "messages", {"reviewer_id"}, "profiles", {"id"}});
        s.foreign_keys.push_back({"messages_conversation_id_fkey", "messages", {"conversation_id"}, "conversations", {"id"}});
        s.foreign_keys.push_back({"members_user_id_fkey", "members", {"user_id"}, "profiles", {"id"}});
        rest::Function add;
        add.name = "add";
        add.args = {{"a", "integer", false}, {"b", "integer", true}};
        s.functions.emplace("add", add);
        rest::Function stats;
        stats.name = "group_stats";
        stats.returns_set = true;
        // group_stats returns a set of composite rows shaped by result, while touch returns
        // nothing.
        stats.returns = rest::Function::Returns::composite;
        stats.args = {{"gid", "uuid", false}, {"since", "timestamp with time zone", true}};
        stats.result = table("group_stats", {"id", "name", "position"});
        s.functions.emplace("group_stats", stats);
        rest::Function touch;
        touch.name = "touch";
        touch.returns = rest::Function::Returns::nothing;
        s.functions.emplace("touch", touch);
        return s;
    }();
    return s;
}

// "METHOD path?query\nname: value\n...\n\nbody": the request as a handler sees it once the transport
// has split the target (the path is taken as already decoded, so any byte may reach the parser).
inline http::Request request_from_text(std::string_view in) {
    http::Request r;
    // Each call takes the next line off the front of in, drops one trailing '\r', and leaves in
    // empty after the last line.
    auto line = [&in]() {
        auto nl = in.find('\n');
        std::string_view l = in.substr(0, nl);
        in = nl == std::string_view::npos ? std::string_view() : in.substr(nl + 1);
        if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
        return l;
    };
    std::string_view first = line();
    auto sp = first.find(' ');
    // With no space the whole first line is the method and the target is empty.
    r.method = std::string(first.substr(0, sp));
    std::string_view target = sp == std::string_view::npos ? std::string_view() : first.substr(sp + 1);
    auto q = target.find('?');
    // The query is everything after the first '?', kept undecoded.
    r.path = std::string(target.substr(0, q));
    if (q != std::string_view::npos) r.query = std::string(target.substr(q + 1));
    while (!in.empty()) {
        std::string_view h = line();
        // The first empty line ends the headers; the rest of the input, unchanged, becomes the
        // body.
        if (h.empty()) break;
        auto colon = h.find(':');
        std::string name(h.substr(0, colon));
        // Names are lower-cased; a line with no colon becomes a name with an empty value.
        for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::string_view value = colon == std::string_view::npos ? std::string_view() : h.substr(colon + 1);
        while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
        auto [it, fresh] = r.headers.emplace(name, std::string(value));
        // A repeated header is joined to the earlier value with ", "; "a: 1" then "A: 2" gives "1,
        // 2".
        if (!fresh) it->second += ", " + std::string(value);
    }
    r.body = std::string(in);
    return r;
}

// A fault the sanitizers cannot see: report it and stop, so libFuzzer keeps the input.
[[noreturn]] inline void fault(const std::string& what) {
    std::fprintf(stderr, "fuzz fault: %s\n", what.c_str());
    // abort crashes the run, so libFuzzer saves the input that caused it.
    std::abort();
}

// Bad input gets a client error with a JSON body the client library can read, never a 500.
inline void check_reply(const http::Response& r, const char* where) {
    // A status below 100 or at 500 and above is a fault; 1xx to 4xx pass.
    if (r.status < 100 || r.status >= 500) fault(std::string(where) + " answered " + std::to_string(r.status) + ": " + r.body);
    // An empty body passes; any other body must parse as JSON.
    if (!r.body.empty() && !nlohmann::json::accept(r.body))
        fault(std::string(where) + " answered a body that is not JSON: " + r.body);
}

} // namespace vantry::fuzz

/*
 * Answers each bridge request in two stages. invoke_command describes the call (name, local or
 * remote origin, window label) for the authority's check, and only a plugin decision for "app" or
 * "window" reaches a plug-in, which matches the command text and returns JSON. The app plug-in
 * reads fixed configuration strings, while the window plug-in reads live state through the
 * request's window after checking any label the page supplied. make_command_handler binds copies
 * of the authority and configuration into a shared read-only state, so the handler can outlive the
 * context it was made from.
 */
#include "context/commands.h"

#include <memory>
#include <nlohmann/json.hpp>

#include "context/app_context.h"

namespace vantry::context {
namespace {

using nlohmann::json;
using shell::InvokeResult;

// Success carries the value as JSON text, so a string keeps its quotes: an app name of main is
// returned as "\"main\"", and a bool as "true".
InvokeResult answer(json value) { return {true, value.dump(), {}}; }
InvokeResult failure(std::string message) { return {false, {}, std::move(message)}; }
// The message names the full requested command, not the part the authority split off.
InvokeResult not_found(std::string_view name) { return failure("Command " + std::string(name) + " not found"); }

InvokeResult app_plugin(const AppConfig& config, std::string_view command, std::string_view name) {
    if (command == "name") return answer(config.app_name);
    if (command == "version") return answer(config.version);
    if (command == "identifier") return answer(config.identifier);
    return not_found(name);
}

json size_of(shell::PhysicalSize s) { return {{"width", s.width}, {"height", s.height}}; }
json position_of(shell::PhysicalPosition p) { return {{"x", p.x}, {"y", p.y}}; }

// The label check runs before command matching, so a wrong label fails even for a command this
// plug-in does not know.
InvokeResult window_plugin(const shell::InvokeRequest& request, std::string_view command, std::string_view name) {
    using Query = bool (shell::WindowQuery::*)() const;
    // Member pointers let every boolean query be answered by the single loop below, keyed on the
    // command text.
    static const std::pair<std::string_view, Query> flags[] = {
        {"is_fullscreen", &shell::WindowQuery::is_fullscreen},   {"is_minimized", &shell::WindowQuery::is_minimized},
        {"is_maximized", &shell::WindowQuery::is_maximized},     {"is_focused", &shell::WindowQuery::is_focused},
        {"is_decorated", &shell::WindowQuery::is_decorated},     {"is_resizable", &shell::WindowQuery::is_resizable},
        {"is_maximizable", &shell::WindowQuery::is_maximizable}, {"is_minimizable", &shell::WindowQuery::is_minimizable},
        {"is_closable", &shell::WindowQuery::is_closable},       {"is_visible", &shell::WindowQuery::is_visible},
        {"is_enabled", &shell::WindowQuery::is_enabled},         {"is_always_on_top", &shell::WindowQuery::is_always_on_top},
    };
    const shell::WindowQuery* window = request.window;
    // invoke_command passes an empty label when there is no window, so such a request only ever
    // ends here.
    if (!window) return failure("window not found");

    // The page may name the window it asks about; only the caller's own window is known here.
    json args = json::parse(request.args_json.empty() ? "{}" : request.args_json, nullptr, false);
    // Empty argument text counts as an empty object, and a JSON null is accepted too; text that
    // fails to parse, or any other JSON such as "[]", is refused.
    if (args.is_discarded() || !(args.is_object() || args.is_null())) return failure("invalid arguments");
    if (args.is_object() && args.contains("label")) {
        const auto& label = args["label"];
        // For a window labelled main, {"label":"main"} passes, {"label":"other"} gives "window not
        // found" and {"label":5} gives "invalid arguments".
        if (!label.is_string()) return failure("invalid arguments");
        if (label.get<std::string>() != window->label()) return failure("window not found");
    }

    if (command == "title") return answer(window->title());
    if (command == "scale_factor") return answer(window->scale_factor());
    if (command == "inner_size") return answer(size_of(window->inner_size()));
    if (command == "outer_size") return answer(size_of(window->outer_size()));
    if (command == "inner_position") return answer(position_of(window->inner_position()));
    if (command == "outer_position") return answer(position_of(window->outer_position()));
    for (const auto& [flag, query] : flags)
        if (command == flag) return answer((window->*query)());
    return not_found(name);
}

} // namespace

ExecutionContext execution_context_of(std::string_view origin) {
    return origin == app_origin ? ExecutionContext::local : ExecutionContext::remote;
}

InvokeResult invoke_command(const CommandAuthority& authority, const AppConfig& config, const shell::InvokeRequest& request) {
    // The same label fills both the window and web view fields of the call the authority checks.
    const std::string label = request.window ? request.window->label() : std::string();
    const CommandCall call{
        .name = request.command,
        .origin = execution_context_of(request.origin),
        .origin_url = request.origin,
        .window_label = label,
        .webview_label = label, // each window holds one web view, under the window's label
    };
    // Nothing is carried out unless the authority's decision is a plugin decision; a refusal
    // returns the authority's own error text.
    const AccessDecision decision = authority.check(call);
    switch (decision.kind) {
        case AccessDecision::Kind::refused: return failure(decision.error);
        case AccessDecision::Kind::app_command: return not_found(request.command); // the program has none
        case AccessDecision::Kind::plugin: break;
    }
    // The plug-in receives the command as the authority split it, while error messages keep the
    // name the page sent.
    if (decision.plugin == "app") return app_plugin(config, decision.command, request.command);
    if (decision.plugin == "window") return window_plugin(request, decision.command, request.command);
    // A plug-in other than app or window can pass the check and still end here as not found.
    return not_found(request.command);
}

shell::CommandHandler make_command_handler(const AppContext& context) {
    struct State {
        CommandAuthority authority;
        AppConfig config;
    };
    // Copies, not references, of the authority and configuration; every copy of the returned
    // handler shares this one const state through the shared pointer.
    auto state = std::make_shared<const State>(State{context.authority, context.config});
    return [state](const shell::InvokeRequest& request) { return invoke_command(state->authority, state->config, request); };
}

} // namespace vantry::context

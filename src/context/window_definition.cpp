/*
 * Renders a window record as its ordered list of configuration keys with printable values, and
 * builds the program's main window. A family of show overloads turns each member type into text,
 * and overload resolution picks the one that matches each field. The optional template prints
 * "unset" when the value is empty and otherwise defers to the overload for the contained type.
 * window_keys names each field under its configuration key, so a field left out of it is simply
 * missing from the list, and a field of a new type needs its own show overload.
 */
#include "context/window_definition.h"

#include <cstdio>

namespace vantry::context {
namespace {

std::string show(bool v) { return v ? "true" : "false"; }

// %g keeps six significant digits and drops trailing zeros: 1280 prints "1280", 0.5 prints "0.5"
// and 1234567 prints "1.23457e+06".
std::string show(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

// Quotes without escaping, so an optional string holding unset prints as "\"unset\"" and stays
// distinct from an absent one.
std::string show(const std::string& v) { return '"' + v + '"'; }

// The prefix keeps apart kinds that share a value: an app page index.html prints "app:index.html"
// and an external one "external:index.html".
std::string show(const WindowUrl& v) {
    switch (v.kind) {
        case WindowUrl::Kind::app: return "app:" + v.value;
        case WindowUrl::Kind::external: return "external:" + v.value;
        case WindowUrl::Kind::custom_protocol: return "custom:" + v.value;
    }
    // Reached only for a value outside the listed enumerators, which yields empty text; the same
    // holds for the two switches below.
    return {};
}

// A position prints as "x,y" and a margin as "widthxheight": 10 and 20 give "10,20" and "10x20".
std::string show(const LogicalPosition& v) { return show(v.x) + "," + show(v.y); }
std::string show(const LogicalMargin& v) { return show(v.width) + "x" + show(v.height); }

// Two lowercase hex digits per channel in r, g, b, a order, so opaque red (255, 0, 0, 255) prints
// "#ff0000ff"; the buffer holds these nine characters and the terminator.
std::string show(const Color& v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x%02x", v.r, v.g, v.b, v.a);
    return buf;
}

// Any value other than light prints as dark.
std::string show(WindowTheme v) { return v == WindowTheme::light ? "light" : "dark"; }

std::string show(TitleBarStyle v) {
    switch (v) {
        case TitleBarStyle::visible: return "visible";
        case TitleBarStyle::transparent: return "transparent";
        case TitleBarStyle::overlay: return "overlay";
    }
    return {};
}

// The standard style prints under the name "default"; any other value prints "fluent-overlay".
std::string show(ScrollBarStyle v) { return v == ScrollBarStyle::standard ? "default" : "fluent-overlay"; }

std::string show(BackgroundThrottling v) {
    switch (v) {
        case BackgroundThrottling::disabled: return "disabled";
        case BackgroundThrottling::suspend: return "suspend";
        case BackgroundThrottling::throttle: return "throttle";
    }
    return {};
}

// Only the effect names appear, joined with "+", so effects a and b give "a+b"; radius and colour
// are not printed, and an empty list gives empty text.
std::string show(const WindowEffects& v) {
    std::string out;
    for (const auto& e : v.effects) out += (out.empty() ? "" : "+") + e;
    return out;
}

// 32 lowercase hex digits in array order; each pass writes two digits and the terminator into the
// four-byte buffer.
std::string show(const std::array<std::uint8_t, 16>& v) {
    std::string out;
    char buf[4];
    for (auto b : v) {
        std::snprintf(buf, sizeof buf, "%02x", b);
        out += buf;
    }
    return out;
}

template <class T>
std::string show(const std::optional<T>& v) {
    return v ? show(*v) : "unset";
}

} // namespace

// The key names are string literals, so the string_view names in the result stay valid after the
// call; the order of this list is the order the shell reads the keys.
std::vector<WindowKey> window_keys(const WindowDefinition& w) {
    return {
        {"label", show(w.label)},
        {"create", show(w.create)},
        {"url", show(w.url)},
        {"userAgent", show(w.user_agent)},
        {"dragDropEnabled", show(w.drag_drop_enabled)},
        {"center", show(w.center)},
        {"x", show(w.x)},
        {"y", show(w.y)},
        {"width", show(w.width)},
        {"height", show(w.height)},
        {"minWidth", show(w.min_width)},
        {"minHeight", show(w.min_height)},
        {"maxWidth", show(w.max_width)},
        {"maxHeight", show(w.max_height)},
        {"preventOverflow", show(w.prevent_overflow)},
        {"resizable", show(w.resizable)},
        {"maximizable", show(w.maximizable)},
        {"minimizable", show(w.minimizable)},
        {"closable", show(w.closable)},
        {"title", show(w.title)},
        {"fullscreen", show(w.fullscreen)},
        {"focus", show(w.focus)},
        {"focusable", show(w.focusable)},
        {"transparent", show(w.transparent)},
        {"maximized", show(w.maximized)},
        {"visible", show(w.visible)},
        {"decorations", show(w.decorations)},
        {"alwaysOnBottom", show(w.always_on_bottom)},
        {"alwaysOnTop", show(w.always_on_top)},
        {"visibleOnAllWorkspaces", show(w.visible_on_all_workspaces)},
        {"contentProtected", show(w.content_protected)},
        {"skipTaskbar", show(w.skip_taskbar)},
        {"windowClassname", show(w.window_classname)},
        {"theme", show(w.theme)},
        {"titleBarStyle", show(w.title_bar_style)},
        {"trafficLightPosition", show(w.traffic_light_position)},
        {"hiddenTitle", show(w.hidden_title)},
        {"acceptFirstMouse", show(w.accept_first_mouse)},
        {"tabbingIdentifier", show(w.tabbing_identifier)},
        {"additionalBrowserArgs", show(w.additional_browser_args)},
        {"shadow", show(w.shadow)},
        {"windowEffects", show(w.window_effects)},
        {"incognito", show(w.incognito)},
        {"parent", show(w.parent)},
        {"proxyUrl", show(w.proxy_url)},
        {"zoomHotkeysEnabled", show(w.zoom_hotkeys_enabled)},
        {"browserExtensionsEnabled", show(w.browser_extensions_enabled)},
        {"useHttpsScheme", show(w.use_https_scheme)},
        {"devtools", show(w.devtools)},
        {"backgroundColor", show(w.background_color)},
        {"backgroundThrottling", show(w.background_throttling)},
        {"javascriptDisabled", show(w.javascript_disabled)},
        {"allowLinkPreview", show(w.allow_link_preview)},
        {"disableInputAccessoryView", show(w.disable_input_accessory_view)},
        {"dataDirectory", show(w.data_directory)},
        {"dataStoreIdentifier", show(w.data_store_identifier)},
        {"scrollBarStyle", show(w.scroll_bar_style)},
        {"activityName", show(w.activity_name)},
        {"createdByActivityName", show(w.created_by_activity_name)},
        {"requestedBySceneIdentifier", show(w.requested_by_scene_identifier)},
        {"generalAutofillEnabled", show(w.general_autofill_enabled)},
    };
}

// Starts from the member initialisers and sets only the label, start page, title, size (1280 by
// 820) and minimum size (900 by 600); the maximum size, position and every flag keep their
// defaults, so resizable, for example, stays true.
WindowDefinition main_window_definition() {
    WindowDefinition w;
    w.label = "main";
    w.url = WindowUrl{WindowUrl::Kind::app, "index.html"};
    w.title = "Vantry by Coravel Co.";
    w.width = 1280;
    w.height = 820;
    w.min_width = 900;
    w.min_height = 600;
    return w;
}

} // namespace vantry::context

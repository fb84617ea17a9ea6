#pragma once
// The shell's window record. Member initialisers are the values a key takes when the configuration leaves
// it out; `main_window_definition` sets the few that the program chooses.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vantry::context {

// Where a window starts: a page of the application's own (a path on the application origin), an external
// address, or an address on a custom scheme.
struct WindowUrl {
    enum class Kind { app, external, custom_protocol };
    Kind kind = Kind::app;
    std::string value = "index.html";
    bool operator==(const WindowUrl&) const = default;
};

struct LogicalPosition {
    double x = 0, y = 0;
    bool operator==(const LogicalPosition&) const = default;
};
struct LogicalMargin {
    double width = 0, height = 0;
    bool operator==(const LogicalMargin&) const = default;
};
struct Color {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
    bool operator==(const Color&) const = default;
};

enum class WindowTheme { light, dark };
enum class TitleBarStyle { visible, transparent, overlay };
enum class ScrollBarStyle { standard, fluent_overlay };
enum class BackgroundThrottling { disabled, suspend, throttle };

struct WindowEffects {
    std::vector<std::string> effects;
    std::optional<double> radius;
    std::optional<Color> color;
    bool operator==(const WindowEffects&) const = default;
};

// The back end's own title when a window is given none.
inline constexpr std::string_view default_window_title = "";

struct WindowDefinition {
    std::string label = "main";
    bool create = true;
    WindowUrl url;
    std::optional<std::string> user_agent;
    bool drag_drop_enabled = true;
    bool center = false;
    std::optional<double> x;
    std::optional<double> y;
    double width = 800; // logical pixels of the content area
    double height = 600;
    std::optional<double> min_width;
    std::optional<double> min_height;
    std::optional<double> max_width;
    std::optional<double> max_height;
    std::optional<LogicalMargin> prevent_overflow;
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    std::string title{default_window_title};
    bool fullscreen = false;
    bool focus = true;
    bool focusable = true;
    bool transparent = false;
    bool maximized = false;
    bool visible = true;
    bool decorations = true;
    bool always_on_bottom = false;
    bool always_on_top = false;
    bool visible_on_all_workspaces = false;
    bool content_protected = false;
    bool skip_taskbar = false;
    std::optional<std::string> window_classname;
    std::optional<WindowTheme> theme;
    TitleBarStyle title_bar_style = TitleBarStyle::visible;
    std::optional<LogicalPosition> traffic_light_position;
    bool hidden_title = false;
    bool accept_first_mouse = false;
    std::optional<std::string> tabbing_identifier;
    std::optional<std::string> additional_browser_args;
    bool shadow = true;
    std::optional<WindowEffects> window_effects;
    bool incognito = false;
    std::optional<std::string> parent;
    std::optional<std::string> proxy_url;
    bool zoom_hotkeys_enabled = false;
    bool browser_extensions_enabled = false;
    bool use_https_scheme = false;
    std::optional<bool> devtools;
    std::optional<Color> background_color;
    std::optional<BackgroundThrottling> background_throttling;
    bool javascript_disabled = false;
    bool allow_link_preview = true;
    bool disable_input_accessory_view = false;
    std::optional<std::string> data_directory;
    std::optional<std::array<std::uint8_t, 16>> data_store_identifier;
    ScrollBarStyle scroll_bar_style = ScrollBarStyle::standard;
    std::optional<std::string> activity_name;
    std::optional<std::string> created_by_activity_name;
    std::optional<std::string> requested_by_scene_identifier;
    bool general_autofill_enabled = true;

    bool operator==(const WindowDefinition&) const = default;
};

// One key of the record as the shell reads it: its configuration name and a printable value
// ("unset" for an absent optional).
struct WindowKey {
    std::string_view name;
    std::string value;
};

// All 61 keys in the order the shell reads them.
std::vector<WindowKey> window_keys(const WindowDefinition& window);

// The program's one window, "main".
WindowDefinition main_window_definition();

} // namespace vantry::context

#pragma once
// The web-view shell: a builder with a setup hook, and build-and-run, which opens the configured
// windows on the embedded page and owns the calling (main) thread until the process ends.
// Platform-neutral; one back end is linked (src/shell/gtk on Linux).
#include "command.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantry::shell {

inline constexpr std::string_view shell_name = "vantry-shell";
// The page's origin inside the window: a secure, CORS-enabled custom scheme answered from the asset table.
inline constexpr std::string_view app_origin = "vantry://app";

struct WindowOptions {
    std::string label = "main";
    bool create = true;
    std::string url = "index.html"; // a page of the application, or an absolute address
    std::string title = std::string(shell_name);
    std::uint32_t width = 800, height = 600; // content area, logical pixels
    std::optional<std::uint32_t> min_width, min_height, max_width, max_height;
    bool resizable = true, maximizable = true, minimizable = true, closable = true;
    bool visible = true, decorations = true, focus = true;
    bool center = false, maximized = false, fullscreen = false, always_on_top = false;
};

// What the shell serves app_origin from.
class AssetSource {
public:
    virtual ~AssetSource() = default;
    virtual void setup() const {}
    // The file's bytes for a path key ("/index.html"), or nothing when absent or unreadable.
    virtual std::optional<std::vector<std::uint8_t>> get(std::string_view path) const = 0;
};

struct AppOptions {
    std::string identifier; // bundle identifier: names the per-user data folder
    std::vector<WindowOptions> windows;
    std::shared_ptr<const AssetSource> assets;
    // Window icon: RGBA, four bytes a pixel, rows from the top; empty means the toolkit's default.
    std::uint32_t icon_width = 0, icon_height = 0;
    std::vector<std::uint8_t> icon_rgba;
};

// The running application, as the setup hook sees it.
class App {
public:
    explicit App(const AppOptions& options) : options_(options) {}
    const AppOptions& options() const noexcept { return options_; }
    // $XDG_DATA_HOME (or ~/.local/share) followed by the identifier; the web view keeps its storage in a
    // private folder of its own inside it.
    // Nothing when neither is set: no folder is then surely the user's own.
    std::optional<std::filesystem::path> data_dir() const;
    // $XDG_CACHE_HOME (or ~/.cache) followed by the identifier, else a folder inside data_dir().
    std::optional<std::filesystem::path> cache_dir() const;

private:
    const AppOptions& options_;
};

struct Error {
    std::string message;
};

// Returns an error text to stop the start, nothing for success.
using SetupHook = std::function<std::optional<std::string>(App&)>;

class Builder {
public:
    Builder(); // the shell's defaults: a setup hook that does nothing, a handler that knows no command

    // Releases the current hook, then installs this one.
    Builder& setup(SetupHook hook);
    // Answers every keyed window.vantry.invoke call.
    Builder& invoke_handler(CommandHandler handler);

    // Creates the event loop and every window whose `create` is on, then runs the loop on this thread.
    // When the last window closes the shell ends the process itself with status 0, so this returns
    // only an error (a failed setup hook, no display, a window or web view that cannot be made).
    std::optional<Error> build_and_run(AppOptions options) &&;

private:
    SetupHook setup_;
    CommandHandler handler_;
};

} // namespace vantry::shell

#pragma once
// What the web-view shell hands to command handling when the page calls window.vantry.invoke, and
// the read-only view of the window that window commands answer from.
#include <cstdint>
#include <functional>
#include <string>

namespace vantry::shell {

struct PhysicalSize {
    std::uint32_t width = 0, height = 0;
};
struct PhysicalPosition {
    std::int32_t x = 0, y = 0;
};

// Live state of one window; implemented by each back end, read on the main thread only.
class WindowQuery {
public:
    virtual ~WindowQuery() = default;
    virtual std::string label() const = 0;
    virtual std::string title() const = 0;
    virtual PhysicalSize inner_size() const = 0;
    virtual PhysicalSize outer_size() const = 0;
    virtual PhysicalPosition inner_position() const = 0;
    virtual PhysicalPosition outer_position() const = 0;
    virtual double scale_factor() const = 0;
    virtual bool is_fullscreen() const = 0;
    virtual bool is_minimized() const = 0;
    virtual bool is_maximized() const = 0;
    virtual bool is_focused() const = 0;
    virtual bool is_decorated() const = 0;
    virtual bool is_resizable() const = 0;
    virtual bool is_maximizable() const = 0;
    virtual bool is_minimizable() const = 0;
    virtual bool is_closable() const = 0;
    virtual bool is_visible() const = 0;
    virtual bool is_enabled() const = 0;
    virtual bool is_always_on_top() const = 0;
};

struct InvokeRequest {
    std::string command;                 // e.g. "plugin:window|title"
    std::string args_json;               // the page's arguments, JSON ("{}" when none)
    std::string origin;                  // origin of the calling frame's document, e.g. "vantry://app"
    const WindowQuery* window = nullptr; // the window whose web view made the call
};

struct InvokeResult {
    bool ok = false;
    std::string value_json; // when ok: the answer, JSON
    std::string error;      // when not ok: the message the page's promise is rejected with
};

// Called on the main thread for every keyed call; the key was checked before.
using CommandHandler = std::function<InvokeResult(const InvokeRequest&)>;

} // namespace vantry::shell

#pragma once
// How a window closes without losing the page's last writes: it is hidden first, so the page turns
// hidden and sends what it still holds; it is destroyed once the page is hidden with no write waiting
// for an answer and has stayed so a moment, or when the page is gone, or at the latest after the grace
// period. Platform-neutral: a back end offers the primitives (CloseHost) and passes the events on.
#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace vantry::shell {

// Injected into the top frame at document start: counts the page's writes (fetches other than GET and
// HEAD) still waiting for an answer. Reading the count is all it offers.
extern const char* const write_counter_script;
// Evaluated in the page while closing; answers [document.visibilityState, writes in flight].
extern const char* const close_probe_script;

inline constexpr std::chrono::milliseconds close_grace{2000};
inline constexpr std::chrono::milliseconds close_poll{25};
inline constexpr std::chrono::milliseconds close_quiet{150};

enum class CloseTimer { poll, deadline };

// What the page said to close_probe_script.
struct PageState {
    bool hidden = false;
    long writes = 0;
};

// The primitives one window offers its close.
class CloseHost {
public:
    virtual ~CloseHost() = default;
    virtual void hide_window() = 0;
    // One-shot; when it fires the back end calls WindowClose::timer_fired.
    virtual void start_timer(CloseTimer timer, std::chrono::milliseconds after) = 0;
    virtual void cancel_timer(CloseTimer timer) = 0;
    // Evaluates close_probe_script; the answer goes to WindowClose::page_answered.
    virtual void ask_page() = 0;
    // The question's answer, if it still comes, is then dropped by the back end.
    virtual void cancel_question() = 0;
    // Destroys the window later, never from inside a signal of its web view.
    virtual void destroy_window() = 0;
    // A line for the test builds' record ("window-closed page-done after 180 ms").
    virtual void note(const std::string& line) = 0;
};

class WindowClose {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    explicit WindowClose(CloseHost& host, Clock clock = std::chrono::steady_clock::now) : host_(host), clock_(std::move(clock)) {}

    bool active() const noexcept { return active_; }
    bool ended() const noexcept { return ended_; }

    // The user asked to close; again while closing does nothing, the grace period bounds it.
    void request();
    void timer_fired(CloseTimer timer);
    // Nothing: the page could not answer (it crashed, or is no page of ours).
    void page_answered(std::optional<PageState> state);
    // The page's process ended while closing: nothing more will be sent.
    void page_gone();

private:
    void schedule_poll();
    void end(const char* why);
    long elapsed_ms() const;

    CloseHost& host_;
    Clock clock_;
    bool active_ = false, ended_ = false;
    bool poll_pending_ = false, deadline_pending_ = false, asking_ = false;
    std::chrono::steady_clock::time_point requested_;
    std::optional<std::chrono::steady_clock::time_point> quiet_since_; // hidden, no writes open
};

} // namespace vantry::shell

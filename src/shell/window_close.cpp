/*
 * Runs one window's close as a small state machine: request() hides the window and starts a
 * deadline timer and a poll timer; each poll asks the page for its visibility and open writes, and
 * page_answered decides whether to poll again or end. end() is the single exit: it cancels
 * whatever timer or question is still pending, then has the host destroy the window, and later
 * events find ended_ set and do nothing.
 */
#include "window_close.h"

namespace vantry::shell {

// Each fetch other than GET or HEAD adds one to the count and takes it off when its promise
// settles either way, so a rejected POST cannot leave the count stuck. The method comes from init
// first, then from a Request input. The property has only a getter and cannot be redefined.
const char* const write_counter_script = R"((() => {
  const original = window.fetch;
  if (typeof original !== 'function') return;
  let writes = 0;
  const isWrite = (input, init) => {
    const method = (init && init.method) || (input instanceof Request ? input.method : 'GET');
    const m = String(method).toUpperCase();
    return m !== 'GET' && m !== 'HEAD';
  };
  window.fetch = function (input, init) {
    if (!isWrite(input, init)) return original.apply(this, arguments);
    const p = original.apply(this, arguments);
    writes++;
    const done = () => { writes--; };
    p.then(done, done);
    return p;
  };
  Object.defineProperty(window, '__vantryWritesInFlight', { get: () => writes, enumerable: false, configurable: false });
})();
)";

// Reads 0 for the writes when the counter script never ran, so such a page is judged by visibility
// alone.
const char* const close_probe_script =
    "[document.visibilityState, typeof window.__vantryWritesInFlight === 'number' ? window.__vantryWritesInFlight : 0]";

void WindowClose::request() {
    // A second request while closing returns here, so timers are never started twice.
    if (active_) return;
    active_ = true;
    requested_ = clock_();
    host_.note("window-closing");
    // Hidden, the page turns hidden too and sends its pending writes.
    host_.hide_window();
    deadline_pending_ = true;
    host_.start_timer(CloseTimer::deadline, close_grace);
    schedule_poll();
}

void WindowClose::timer_fired(CloseTimer timer) {
    if (timer == CloseTimer::deadline) {
        deadline_pending_ = false;
        end("grace-ended");
        return;
    }
    // Cleared before asking, so schedule_poll can arm the next poll once the answer arrives.
    poll_pending_ = false;
    if (ended_) return;
    asking_ = true;
    host_.ask_page();
}

void WindowClose::page_answered(std::optional<PageState> state) {
    asking_ = false;
    if (ended_) return; // the window went while the page was asked
    if (!state) {
        end("page-gone");
        return;
    }
    const auto now = clock_();
    // With polls every 25 ms and a quiet time of 150 ms, a page hidden with no writes at t ends
    // the close at the first answer from t+150 ms on; any visible or writing answer in between
    // restarts the count.
    if (!state->hidden || state->writes > 0) {
        quiet_since_.reset();
    } else if (!quiet_since_) {
        quiet_since_ = now;
        host_.note("window-closing page-hidden after " + std::to_string(elapsed_ms()) + " ms");
    } else if (now - *quiet_since_ >= close_quiet) {
        end("page-done");
        return;
    }
    schedule_poll();
}

void WindowClose::page_gone() {
    if (active_) end("page-gone");
}

void WindowClose::schedule_poll() {
    if (ended_ || poll_pending_) return;
    poll_pending_ = true;
    host_.start_timer(CloseTimer::poll, close_poll);
}

// Cancels only what the flags show as pending; a second call returns at once.
void WindowClose::end(const char* why) {
    if (ended_) return;
    ended_ = true;
    if (poll_pending_) host_.cancel_timer(CloseTimer::poll);
    if (deadline_pending_) host_.cancel_timer(CloseTimer::deadline);
    poll_pending_ = deadline_pending_ = false;
    if (asking_) host_.cancel_question();
    host_.note("window-closed " + std::string(why) + " after " + std::to_string(elapsed_ms()) + " ms");
    host_.destroy_window();
}

long WindowClose::elapsed_ms() const {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(clock_() - requested_).count());
}

} // namespace vantry::shell

// The close of a window against a back end of recorded primitives and a clock the test moves.
#include "window_close.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using namespace vantry::shell;
using namespace std::chrono_literals;

const char* name_of(CloseTimer t) { return t == CloseTimer::poll ? "poll" : "deadline"; }

// Records each back-end call as one line in log, so a case states the exact order of calls. The
// pending set makes a timer started twice, or cancelled while not running, fail the test.
struct FakeHost final : CloseHost {
    std::vector<std::string> log;
    std::set<CloseTimer> pending;
    // Set by ask_page and cleared only when run_step delivers an answer. cancel_question leaves it
    // set, so a late answer can still arrive after the close has ended.
    bool asking = false;

    void hide_window() override { log.push_back("hide"); }
    void start_timer(CloseTimer t, std::chrono::milliseconds after) override {
        EXPECT_FALSE(pending.count(t)) << name_of(t) << " started twice";
        pending.insert(t);
        log.push_back(std::string("start ") + name_of(t) + " " + std::to_string(after.count()));
    }
    void cancel_timer(CloseTimer t) override {
        EXPECT_TRUE(pending.count(t)) << name_of(t) << " cancelled while not running";
        pending.erase(t);
        log.push_back(std::string("cancel ") + name_of(t));
    }
    void ask_page() override {
        asking = true;
        log.push_back("ask");
    }
    void cancel_question() override { log.push_back("cancel question"); }
    void destroy_window() override { log.push_back("destroy"); }
    void note(const std::string& line) override { log.push_back("note " + line); }
};

struct Case {
    const char* name;
    // In "hidden:N" and "visible:N", N is the number carried by the answer's PageState, and "+MS"
    // is a clock step in milliseconds.
    std::vector<std::string> steps; // request, poll, deadline, gone, no-answer, hidden:N, visible:N, +MS
    std::vector<std::string> log;
};

// Runs one scripted step against the close under test: "request" and "gone" go straight through,
// "poll" and "deadline" fire a timer, which must be pending and is taken off the pending set
// first, and "+MS" only moves the shared clock by MS milliseconds. Anything else is taken as the
// page's answer to a question.
void run_step(const std::string& step, WindowClose& close, FakeHost& host, std::chrono::steady_clock::time_point& now) {
    if (step == "request") return close.request();
    if (step == "gone") return close.page_gone();
    if (step == "poll" || step == "deadline") {
        const auto t = step == "poll" ? CloseTimer::poll : CloseTimer::deadline;
        // ASSERT_TRUE returns only from run_step, not from the test, so the remaining steps still
        // run and the log check still reports.
        ASSERT_TRUE(host.pending.count(t)) << step << " fired while not running";
        host.pending.erase(t);
        return close.timer_fired(t);
    }
    if (step[0] == '+') {
        now += std::chrono::milliseconds(std::stoi(step.substr(1)));
        return;
    }
    // An answer comes only to a question (a late one too, after the close ended).
    ASSERT_TRUE(host.asking) << step << " without a question";
    host.asking = false;
    if (step == "no-answer") return close.page_answered(std::nullopt);
    const auto colon = step.find(':');
    // The text before the colon decides the hidden flag, and only "hidden" gives true. For
    // example, "hidden:1" gives {true, 1} and "visible:0" gives {false, 0}.
    close.page_answered(PageState{step.substr(0, colon) == "hidden", std::stol(step.substr(colon + 1))});
}

// Worked case one: the page answers hidden:0 at 0, 100 and 150 ms. The third answer cancels the
// 2000 ms deadline and destroys the window, logged as page-done after 150 ms. In case two, the
// hidden:1 at 100 ms is answered again at 200 ms, so the deadline fires first and is logged as
// grace-ended after 2000 ms.
TEST(WindowClose, EndsOnceByTheFirstOfPageDoneGraceOrPageGone) {
    const std::vector<Case> cases = {
        {"hidden and quiet for a moment",
         {"request", "poll", "hidden:0", "+100", "poll", "hidden:0", "+50", "poll", "hidden:0"},
         {"note window-closing", "hide", "start deadline 2000", "start poll 25", "ask",
          "note window-closing page-hidden after 0 ms", "start poll 25", "ask", "start poll 25", "ask", "cancel deadline",
          "note window-closed page-done after 150 ms", "destroy"}},
        {"a write in flight starts the quiet moment again; the grace ends it; a late answer does nothing",
         {"request", "poll", "hidden:0", "+100", "poll", "hidden:1", "+100", "poll", "hidden:0", "poll", "+1800", "deadline",
          "hidden:0", "request", "gone"},
         {"note window-closing", "hide", "start deadline 2000", "start poll 25", "ask",
          "note window-closing page-hidden after 0 ms", "start poll 25", "ask", "start poll 25", "ask",
          "note window-closing page-hidden after 200 ms", "start poll 25", "ask", "cancel question",
          "note window-closed grace-ended after 2000 ms", "destroy"}},
        {"a page still visible is asked again",
         {"request", "poll", "visible:0", "+200", "poll", "visible:0"},
         {"note window-closing", "hide", "start deadline 2000", "start poll 25", "ask", "start poll 25", "ask", "start poll 25"}},
        {"a page that cannot answer",
         {"request", "+30", "poll", "no-answer"},
         {"note window-closing", "hide", "start deadline 2000", "start poll 25", "ask", "cancel deadline",
          "note window-closed page-gone after 30 ms", "destroy"}},
        {"the page's process ends while waiting; a second close request and end change nothing",
         {"gone", "request", "request", "+10", "gone", "gone", "request"},
         {"note window-closing", "hide", "start deadline 2000", "start poll 25", "cancel poll", "cancel deadline",
          "note window-closed page-gone after 10 ms", "destroy"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHost host;
        auto now = std::chrono::steady_clock::time_point{} + 1h;
        // The clock reads now by reference, so the "+MS" steps change the time that each later
        // call sees.
        WindowClose close(host, [&now] { return now; });
        for (const auto& step : c.steps) run_step(step, close, host, now);
        EXPECT_EQ(host.log, c.log);
        EXPECT_TRUE(close.active());
    }
}

} // namespace

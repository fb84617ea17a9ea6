// The change-feed session on the frames one socket sends, one frame a line: joins with their
// postgres_changes bindings and filters, heartbeats, access_token updates, leaves and anything else.
// Every frame the session sends back must be a protocol frame; the joined channels' filters are then
// tried on a row built from the input.
#include <pthread.h>

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <cstdint>
#include <string>
#include <string_view>

#include "fixtures.h"
#include "realtime/realtime.h"

using namespace vantry;
using json = nlohmann::json;

namespace {

std::optional<core::Principal> verify(std::string_view token) {
    if (token == "anon-key") return core::Principal::anonymous_caller();
    if (token == "user-token")
        return core::Principal::user(
            "7d0c5a2e-0000-4000-8000-000000000001", "s1",
            {{"role", "authenticated"}, {"sub", "7d0c5a2e-0000-4000-8000-000000000001"}, {"exp", 4102444800}});
    if (token == "old-token")
        return core::Principal::user("7d0c5a2e-0000-4000-8000-000000000002", "s2", {{"role", "authenticated"}, {"exp", 1}});
    return std::nullopt;
}

void check_frame(const std::string& frame) {
    auto j = json::parse(frame, nullptr, false);
    if (j.is_discarded() || !j.is_array() || j.size() != 5 || !j[2].is_string() || !j[3].is_string() || !j[4].is_object())
        fuzz::fault("the session sent a frame outside the protocol: " + frame);
}

void run(std::string_view in) {
    realtime::Hub hub(""); // never connects: nothing here dispatches changes
    std::size_t sent = 0;
    auto session = realtime::Session::create(
        hub, [&sent](std::string frame) { ++sent, check_frame(frame); }, verify, "anon-key");
    json row = {{"id", "1"},
                {"conversation_id", "5a1e6f0c-3c8b-4d5e-9f00-000000000001"},
                {"done", true},
                {"position", 3},
                {"title", nullptr}};
    while (!in.empty()) {
        auto nl = in.find('\n');
        std::string_view frame = in.substr(0, nl);
        in = nl == std::string_view::npos ? std::string_view() : in.substr(nl + 1);
        session->receive(frame);
    }
    for (const auto& channel : session->channels())
        for (const auto& b : channel.bindings) {
            (void)realtime::row_matches(b.conditions, row);
            // Rows that hold the filter's own values, as text and as JSON numbers or booleans.
            for (const auto& c : b.conditions) {
                json as_text = row, as_value = row;
                as_text[c.column] = c.values.front();
                auto parsed = json::parse(c.values.front(), nullptr, false);
                as_value[c.column] = parsed.is_discarded() || parsed.is_object() || parsed.is_array() ? json(nullptr) : parsed;
                (void)realtime::row_matches(b.conditions, as_text);
                (void)realtime::row_matches(b.conditions, as_value);
            }
            if (b.filter) {
                auto again = realtime::parse_filter(*b.filter);
                if (!again || again->size() != b.conditions.size())
                    fuzz::fault("a joined filter does not parse again: " + *b.filter);
            }
        }
    session->close();
    session->receive(R"([null,"1","phoenix","heartbeat",{}])");
}

} // namespace

// Each input runs on a worker thread with a small stack, so that recursion which grows with the input
// shows up within the few kilobytes of a fuzzing input rather than only at the server's 1 MiB frames.
namespace {

struct Worker {
    std::mutex mutex;
    std::condition_variable cv;
    const std::string_view* input = nullptr;
    bool done = false;

    static void* main(void* self) {
        auto& w = *static_cast<Worker*>(self);
        std::unique_lock lock(w.mutex);
        while (true) {
            w.cv.wait(lock, [&] { return w.input != nullptr; });
            run(*w.input);
            w.input = nullptr;
            w.done = true;
            w.cv.notify_all();
        }
    }
    Worker() {
        pthread_attr_t attr;
        pthread_attr_init(&attr);
        pthread_attr_setstacksize(&attr, 256 * 1024);
        pthread_t thread;
        if (pthread_create(&thread, &attr, &Worker::main, this) != 0) fuzz::fault("no worker thread");
        pthread_detach(thread);
        pthread_attr_destroy(&attr);
    }
    void execute(std::string_view in) {
        std::unique_lock lock(mutex);
        input = &in;
        done = false;
        cv.notify_all();
        cv.wait(lock, [&] { return done; });
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Worker* worker = new Worker; // never destroyed: the thread outlives every input
    worker->execute({reinterpret_cast<const char*>(data), size});
    return 0;
}

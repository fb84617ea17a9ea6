/*
 * Starts named pthreads with a chosen stack size and joins them, returning the system's error text
 * instead of throwing.
 */
#include "thread.h"

#include <cstring>
#include <memory>

namespace vantry {

namespace {

std::string os_error(int code) { return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")"; }

struct Start {
    std::string name;
    std::function<void()> body;
};

void* thread_main(void* arg) {
    // The thread owns its Start from here on and frees it when the body returns.
    std::unique_ptr<Start> start(static_cast<Start*>(arg));
    // Linux thread names hold 15 characters plus the terminator, so longer names are cut.
    pthread_setname_np(pthread_self(), start->name.substr(0, 15).c_str());
    start->body();
    return nullptr;
}

} // namespace

std::optional<std::string> spawn_thread(const ThreadConfig& config, std::function<void()> body, Thread& thread) {
    pthread_attr_t attr;
    if (int rc = pthread_attr_init(&attr)) return os_error(rc);
    // Address space is reserved for the whole stack; pages are committed only as they are touched.
    int rc = pthread_attr_setstacksize(&attr, config.stack_size);
    auto* start = new Start{config.name, std::move(body)};
    // A stack size below the system minimum makes setstacksize fail; that error is then returned
    // without creating a thread, and Start is freed below because ownership passes only when
    // pthread_create succeeds.
    if (rc == 0) rc = pthread_create(&thread.id, &attr, thread_main, start);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        delete start;
        return os_error(rc);
    }
    return std::nullopt;
}

std::optional<std::string> join_thread(Thread& thread) {
    if (int rc = pthread_join(thread.id, nullptr)) return os_error(rc);
    return std::nullopt;
}

} // namespace vantry

#pragma once
// A named thread with a chosen stack reservation.
#include <pthread.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace vantry {

struct ThreadConfig {
    std::string name;
    std::size_t stack_size = 0;
};

struct Thread {
    pthread_t id{};
};

// The system's error text when the thread cannot be created.
std::optional<std::string> spawn_thread(const ThreadConfig& config, std::function<void()> body, Thread& thread);
// Waits without a time-out; the system's error text when the wait fails.
std::optional<std::string> join_thread(Thread& thread);

} // namespace vantry

#include "notify/repeater.h"

#include "core/log.h"

namespace vantry::notify {

Repeater::Repeater(std::string name, std::function<std::chrono::milliseconds()> job)
    : name_(std::move(name)), job_(std::move(job)) {}

Repeater::~Repeater() { stop(); }

void Repeater::start() {
    if (thread_.joinable()) return;
    stopping_ = false;
    thread_ = std::thread([this] { run(); });
}

void Repeater::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    cv_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void Repeater::run() {
    for (;;) {
        auto pause = std::chrono::milliseconds(1000);
        try {
            pause = job_();
        } catch (const std::exception& e) { core::log(name_, e.what()); }
        std::unique_lock lock(mutex_);
        if (stopping_) return;
        if (pause.count() <= 0) continue;
        if (cv_.wait_for(lock, pause, [this] { return stopping_; })) return;
    }
}

} // namespace vantry::notify

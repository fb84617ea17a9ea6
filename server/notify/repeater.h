#pragma once
// A thread that runs one job again and again, off the request event loops: after the pause the job
// asks for (zero: at once, there may be more). stop() wakes it and joins.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace vantry::notify {

class Repeater {
public:
    // job answers the pause before its next run.
    Repeater(std::string name, std::function<std::chrono::milliseconds()> job);
    ~Repeater();
    Repeater(const Repeater&) = delete;
    Repeater& operator=(const Repeater&) = delete;

    void start();
    void stop();

private:
    void run();
    std::string name_;
    std::function<std::chrono::milliseconds()> job_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace vantry::notify

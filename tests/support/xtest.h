#pragma once
// Helpers for tests and benchmarks that run the program in a real window: a private Xvfb server,
// child processes with captured output, and what X11 says about their windows.
#include <X11/Xlib.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vantry::xtest {

using namespace std::chrono_literals;

class Xvfb {
public:
    Xvfb(); // throws when the server does not start
    ~Xvfb();
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;
    const std::string& display_name() const { return name_; }
    Display* display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string name_;
    Display* display_ = nullptr;
};

class Child {
public:
    // env entries replace or add to the test's own environment; an empty value removes the variable.
    Child(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env);
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return pid_; }
    // The exit status (or 128 + signal); nothing when it has not ended in time.
    std::optional<int> wait(std::chrono::milliseconds timeout);
    // Waits until standard output holds `nth` lines beginning with `prefix`; returns the last of them.
    std::optional<std::string> wait_for_line(const std::string& prefix, std::chrono::milliseconds timeout, int nth = 1);
    std::string out();
    std::string err();

private:
    void pump(int fd, std::string& into);
    pid_t pid_ = -1;
    std::optional<int> status_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string out_, err_;
    std::thread out_reader_, err_reader_;
};

struct Image {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb; // three bytes a pixel, rows from the top
    std::uint32_t pixel(int x, int y) const;
    void write_ppm(const std::filesystem::path& path) const;
};

// The mapped top-level window of that process, waiting for it up to `timeout`.
std::optional<Window> find_window(Display* d, pid_t pid, std::chrono::milliseconds timeout);
std::vector<Window> windows_of(Display* d, pid_t pid);
std::string window_title(Display* d, Window w);
struct Size {
    int width = 0, height = 0;
};
Size window_size(Display* d, Window w);
std::optional<Size> min_size(Display* d, Window w);
std::optional<Size> max_size(Display* d, Window w);
Image screenshot(Display* d, Window w);
// Asks the window to close, as a window manager's close button does.
void request_close(Display* d, Window w);

// Where the web view's sandbox cannot mount (some containers), its documented switch turns it off for
// the test runs; on this kind of machine it stays on.
std::map<std::string, std::string> sandbox_env();

// Processes below `ancestor` whose command name begins with `name`.
std::vector<pid_t> descendants_named(pid_t ancestor, const std::string& name);

} // namespace vantry::xtest

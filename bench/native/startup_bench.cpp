// Time from process start to the page's load event: the program (its observed build, which reports
// the load) side by side with a bare web-view window, alternating runs on one private Xvfb.
#include "xtest.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

using namespace vantry::xtest;
using namespace std::chrono_literals;

namespace {

// Times process start until the child prints "load-finished"; the exit is not timed. A child that
// does not report within 120 s stops the whole benchmark with status 1, after printing its stderr.
double run_once(const std::string& program, const std::map<std::string, std::string>& env, Display* d) {
    const auto start = std::chrono::steady_clock::now();
    Child child({program}, env);
    if (!child.wait_for_line("load-finished", 120s)) {
        std::fprintf(stderr, "%s did not load:\n%s\n", program.c_str(), child.err().c_str());
        std::exit(1);
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // The child gets 200 ms to exit on its own; otherwise its window is found by pid and asked to
    // close. This keeps windows from piling up between runs.
    if (!child.wait(200ms)) {
        if (auto w = find_window(d, child.pid(), 5s)) request_close(d, *w);
        child.wait(30s);
    }
    return ms;
}

// The vector is taken by value, so sorting leaves the caller's samples in order. For 9 samples
// this returns index 4, the middle one.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main() {
    const int rounds = 9;
    Xvfb server;
    char tmpl[] = "/tmp/vantry-bench-XXXXXX";
    // mkdtemp fills in XXXXXX in place. The new folder holds HOME and the XDG folders, so both
    // programs share fresh storage.
    const std::filesystem::path home = mkdtemp(tmpl);
    auto env = sandbox_env();
    // std::map::merge keeps every key sandbox_env already set; only missing keys are taken from
    // this list.
    env.merge(std::map<std::string, std::string>{{"HOME", home.string()},
                                                 {"XDG_DATA_HOME", (home / "data").string()},
                                                 {"XDG_CACHE_HOME", (home / "cache").string()},
                                                 {"XDG_CONFIG_HOME", (home / "config").string()},
                                                 {"DISPLAY", server.display_name()}});
    run_once(VANTRY_OBSERVED_PROGRAM, env, server.display()); // first run makes the storage folder
    // The warm-up runs are discarded, so both programs are timed with storage already created.
    run_once(VANTRY_BARE_PROGRAM, env, server.display());
    std::vector<double> program, bare;
    // Alternating the programs spreads any drift in machine load over both series equally.
    for (int i = 0; i < rounds; ++i) {
        program.push_back(run_once(VANTRY_OBSERVED_PROGRAM, env, server.display()));
        bare.push_back(run_once(VANTRY_BARE_PROGRAM, env, server.display()));
    }
    std::filesystem::remove_all(home);
    const double p = median(program), b = median(bare);
    std::printf("process start to load event, median of %d runs each\n", rounds);
    std::printf("  vantry            %7.1f ms\n", p);
    std::printf("  bare web view     %7.1f ms\n", b);
    // Example: 390 ms against 300 ms gives 1.30, exactly the goal.
    std::printf("  ratio             %7.2f (goal: at most 1.30)\n", p / b);
    return 0;
}

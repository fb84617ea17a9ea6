// Test build: the address space is limited before main() so that reserving the context thread's
// 8 MiB stack is refused by the system.
#include <sys/resource.h>

#include <fstream>
#include <string>

namespace {

[[gnu::constructor]] void limit_address_space() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmSize:", 0) != 0) continue;
        const unsigned long kib = std::stoul(line.substr(7));
        const rlim_t limit = (kib + 4096) * 1024; // 4 MiB more than now: less than one 8 MiB stack
        const rlimit r{limit, limit};
        setrlimit(RLIMIT_AS, &r);
    }
}

} // namespace

#include "core/log.h"

#include <cstdio>
#include <mutex>

namespace vantry::core {

void log_line(std::string_view area, std::string_view message) {
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.remove_suffix(1);
    std::string line;
    line.reserve(area.size() + message.size() + 3);
    line.append(area).append(": ");
    for (char c : message) line += c == '\n' || c == '\r' ? ' ' : c;
    line += '\n';
    // Standard error is unbuffered, so this is one write; the lock keeps lines whole even if it is not.
    static std::mutex writing;
    std::lock_guard lock(writing);
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

} // namespace vantry::core

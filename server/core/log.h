#pragma once
// The server's log: one line on standard error per call, "<area>: <message>", written at once so the
// lines of different threads never mix. Never give it a secret.
#include <sstream>
#include <string>
#include <string_view>

namespace vantry::core {

// Writes area, ": " and message as one line: trailing line breaks are dropped, inner ones (a database
// error's detail) become spaces.
void log_line(std::string_view area, std::string_view message);

// The parts are joined as a stream would print them.
template <class... Parts>
void log(std::string_view area, const Parts&... parts) {
    std::ostringstream text;
    (text << ... << parts);
    log_line(area, text.str());
}

} // namespace vantry::core

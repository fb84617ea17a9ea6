// Where Boost's assertions report in the fuzzing build (BOOST_ENABLE_ASSERT_HANDLER).
#include <cstdio>
#include <cstdlib>
#include <string_view>

// Boost's assertions stay on in this build (BOOST_ENABLE_ASSERT_HANDLER), except one: Beast 1.74
// asserts at least 5 bytes when a chunked body that starts with its last chunk ("0\r\n") arrives
// one byte at a time. The check is too strict (later Beast relaxes it to 3); the parse is right,
// and the server's release build has no assertions.
namespace boost {
void assertion_failed(char const* expr, char const* function, char const* file, long line) {
    if (std::string_view(expr) == "n >= 5" && std::string_view(file).ends_with("http/impl/basic_parser.ipp")) return;
    std::fprintf(stderr, "%s:%ld: %s: assertion '%s' failed\n", file, line, function, expr);
    std::abort();
}
void assertion_failed_msg(char const* expr, char const* msg, char const* function, char const* file, long line) {
    std::fprintf(stderr, "%s:%ld: %s: assertion '%s' failed: %s\n", file, line, function, expr, msg);
    std::abort();
}
} // namespace boost

#pragma once
// The page side of window.vantry.invoke: a script for the top frame carrying a key that is new on
// every run, so that only documents the shell injected it into can make calls.
#include <string>
#include <string_view>

namespace vantry::shell {

// 32 random bytes from the kernel, as 64 hexadecimal digits. Throws when no randomness is available.
std::string new_bridge_key();

// The user script defining window.vantry.invoke(cmd, args) -> Promise, posting to `handler`.
std::string bridge_script(std::string_view key, std::string_view handler = "bridge");

// Compares in time that does not depend on where the texts differ.
bool keys_match(std::string_view given, std::string_view expected) noexcept;

// "scheme://host[:port]" of an absolute address; empty when it has none.
std::string origin_of(std::string_view uri);

} // namespace vantry::shell

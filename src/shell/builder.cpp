/*
 * Finds the per-user data and cache folders and holds the setup hook and command handler until the
 * platform back end takes them. Both folders come from the XDG variables or HOME, with the bundle
 * identifier appended. A Builder starts with a no-op setup and a handler that rejects every
 * command. build_and_run checks the options, then moves everything into backend::run.
 */
#include "backend.h"

#include <cstdlib>

namespace vantry::shell {

namespace {
std::optional<std::filesystem::path> from_env(const char* absolute_var, const char* under_home) {
    // An XDG variable counts only when it is an absolute path. Otherwise HOME is used: with
    // XDG_DATA_HOME unset and HOME=/home/u, data_dir gives /home/u/.local/share/<identifier>. An
    // empty or unset HOME gives nothing.
    if (const char* dir = std::getenv(absolute_var); dir && *dir == '/') return std::filesystem::path(dir);
    if (const char* home = std::getenv("HOME"); home && *home) return std::filesystem::path(home) / under_home;
    return std::nullopt;
}
} // namespace

std::optional<std::filesystem::path> App::data_dir() const {
    auto base = from_env("XDG_DATA_HOME", ".local/share");
    if (!base) return std::nullopt;
    return *base / options_.identifier;
}

std::optional<std::filesystem::path> App::cache_dir() const {
    if (auto base = from_env("XDG_CACHE_HOME", ".cache")) return *base / options_.identifier;
    // This fallback matters only when HOME is unset but XDG_DATA_HOME is absolute, which gives
    // $XDG_DATA_HOME/<identifier>/cache.
    if (auto data = data_dir()) return *data / "cache";
    return std::nullopt;
}

Builder::Builder()
    : setup_([](App&) -> std::optional<std::string> { return std::nullopt; }), handler_([](const InvokeRequest& r) {
          return InvokeResult{false, {}, "Command " + r.command + " not found"};
      }) {}

Builder& Builder::setup(SetupHook hook) {
    setup_ = nullptr; // the old hook goes before the new one comes in
    setup_ = std::move(hook);
    return *this;
}

Builder& Builder::invoke_handler(CommandHandler handler) {
    handler_ = std::move(handler);
    return *this;
}

// The method is rvalue-qualified and moves the hook and handler out, so the Builder cannot be run
// twice. Missing assets or an empty identifier fail before any display is opened.
std::optional<Error> Builder::build_and_run(AppOptions options) && {
    if (!options.assets) return Error{"no asset source"};
    if (options.identifier.empty()) return Error{"no bundle identifier"};
    return backend::run({std::move(options), std::move(setup_), std::move(handler_)});
}

} // namespace vantry::shell

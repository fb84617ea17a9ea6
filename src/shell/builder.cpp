#include "backend.h"

#include <cstdlib>

namespace vantry::shell {

std::filesystem::path App::data_dir() const {
    std::filesystem::path base;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') {
        base = xdg;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        base = std::filesystem::path(home) / ".local" / "share";
    } else {
        base = std::filesystem::temp_directory_path();
    }
    return base / options_.identifier;
}

Builder::Builder()
    : setup_([](App&) -> std::optional<std::string> { return std::nullopt; }),
      handler_([](const InvokeRequest& r) { return InvokeResult{false, {}, "Command " + r.command + " not found"}; }) {}

Builder& Builder::setup(SetupHook hook) {
    setup_ = nullptr; // the old hook goes before the new one comes in
    setup_ = std::move(hook);
    return *this;
}

Builder& Builder::invoke_handler(CommandHandler handler) {
    handler_ = std::move(handler);
    return *this;
}

std::optional<Error> Builder::build_and_run(AppOptions options) && {
    if (!options.assets) return Error{"no asset source"};
    if (options.identifier.empty()) return Error{"no bundle identifier"};
    return backend::run({std::move(options), std::move(setup_), std::move(handler_)});
}

} // namespace vantry::shell

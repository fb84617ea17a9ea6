/*
 * Start-up sequence. The frontend asset descriptor is handed to a dedicated thread with an 8 MiB
 * stack, which builds the application context. After the join, the main thread installs the
 * command handler and gives the context to the shell, which runs the application. Every failure on
 * this path ends the process with status 101.
 */
#include "startup.h"
#include "thread.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <source_location>
#include <string_view>

namespace vantry {

namespace {

constexpr std::size_t context_stack_size = 8 * 1024 * 1024;
constexpr const char* context_thread_name = "vantry-shell-context";

// The default argument is evaluated at each call site, so the report names the line of the failing
// call rather than this function.
[[noreturn]] void fail(std::string_view message, std::string_view error,
                       std::source_location where = std::source_location::current()) {
    std::fprintf(stderr, "start-up failed at %s:%u: %.*s: %.*s\n", where.file_name(), where.line(),
                 static_cast<int>(message.size()), message.data(), static_cast<int>(error.size()), error.data());
    std::fflush(stdout);
    std::exit(101);
}

} // namespace

AppContext context_thread_body(assets::FrontendAssets assets) { return build_app_context(std::move(assets)); }

void run() {
    shell::Builder builder;
    builder.setup([](shell::App&) -> std::optional<std::string> { return std::nullopt; });

    const ThreadConfig config{context_thread_name, context_stack_size};
    assets::FrontendAssets assets = assets::embedded_frontend_assets();

    // The descriptor moves into the thread and the context moves out through the join; nothing else
    // is shared while the thread runs.
    std::optional<AppContext> context;
    Thread thread;
    // The thread writes context only before the join and the main thread reads it only after, so
    // the reference capture needs no lock.
    auto body = [assets = std::move(assets), &context, name = config.name]() mutable {
        try {
            // Exceptions are caught and only printed here; the empty context then signals the
            // failure to the main thread after the join.
            context.emplace(context_thread_body(std::move(assets)));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "thread '%s' panicked: %s\n", name.c_str(), e.what());
        } catch (...) { std::fprintf(stderr, "thread '%s' panicked: unknown failure\n", name.c_str()); }
    };
    if (auto error = spawn_thread(config, std::move(body), thread)) fail("unable to create thread with 8MiB stack", *error);
    if (auto error = join_thread(thread)) fail("failed to join the context-creation thread", *error);

    if (!context) {
        std::fprintf(stderr, "the generated %s `Context` panicked during creation\n", shell::shell_name.data());
        std::fflush(stdout);
        // _Exit ends the process at once, without running exit handlers or static destructors,
        // unlike fail.
        std::_Exit(101);
    }

    // The handler is built while *context is still intact, because the next line moves the context
    // into the shell options.
    builder.invoke_handler(command_handler(*context));
    if (auto error = std::move(builder).build_and_run(shell_options(std::move(*context))))
        fail("error while running " + std::string(shell::shell_name) + " application", error->message);
}

void program_entry() { run(); }

} // namespace vantry

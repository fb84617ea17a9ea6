#pragma once
// The program's answer to every command a page sends over the shell's bridge: the access check, then the
// small plug-ins that answer the read-only app and window queries.
#include <string_view>

#include "context/access.h"
#include "context/app_config.h"
#include "shell/command.h"

namespace vantry::context {

struct AppContext;

// The page's origin in the program's window (custom scheme on Linux). A call counts as local exactly when
// its document has this origin; every other origin, the development server's included, is remote.
inline constexpr std::string_view app_origin = "vantry://app";

ExecutionContext execution_context_of(std::string_view origin);

// Checks one request and, when allowed, carries it out. The per-run key was checked by the shell.
shell::InvokeResult invoke_command(const CommandAuthority& authority, const AppConfig& config,
                                   const shell::InvokeRequest& request);

// The handler the shell calls for every keyed request; it keeps its own copy of what it reads, so the
// context may move after this.
shell::CommandHandler make_command_handler(const AppContext& context);

} // namespace vantry::context

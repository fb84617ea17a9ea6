#pragma once
// The program's own control flow: the entry, the start-up routine and the context-creation thread.
#include "context/app_context.h"
#include "frontend_assets.h"
#include "shell.h"

namespace vantry {

using context::AppContext;
using context::build_app_context;

void program_entry();
void run();
AppContext context_thread_body(assets::FrontendAssets assets);

// The one place where the context's records become the shell's options and command handler.
shell::AppOptions shell_options(AppContext context);
shell::CommandHandler command_handler(const AppContext& context);

} // namespace vantry

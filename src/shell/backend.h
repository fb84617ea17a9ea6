#pragma once
// Between the neutral builder and the one platform back end linked into the program.
#include "shell.h"

namespace vantry::shell::backend {

struct Launch {
    AppOptions options;
    SetupHook setup;
    CommandHandler handler;
};

// Runs the event loop; ends the process with status 0 when the last window closes.
std::optional<Error> run(Launch launch);

} // namespace vantry::shell::backend

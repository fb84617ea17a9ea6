#pragma once
// What the window asks of the desktop around it: opening outside links in the user's own programs, and
// keeping settings quiet where there is no session bus to store them.

namespace vantry::shell::backend {

// Hands an http(s) or mailto: address to the desktop: the program registered for it, else the
// desktop's own opener (xdg-open), which knows each desktop's way and the user's browser. Other
// schemes are ignored. False when neither could be started; a failure says so in one line on stderr.
bool open_outside(const char* uri);

// The file and colour dialogs store their settings through GSettings; without a session bus its
// default store tries to start one and fails with a warning per write. Before GTK starts: with no bus
// to reach and no store chosen by the user, settings are kept in memory for the run.
void keep_settings_in_memory_without_bus();

} // namespace vantry::shell::backend

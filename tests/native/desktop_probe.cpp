// What the window asks of the desktop, run alone in a process of its own for tests/native/desktop_test.cpp:
//   desktop_probe open URI        hands URI to the desktop as a clicked outside link does
//   desktop_probe settings [as-is] stores one GTK dialog setting, after the window's start-up choice
//                                 of settings store (or without it)
#include "gtk/desktop.h"

#include <gio/gio.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>
#include <string_view>

int main(int argc, char** argv) {
    using namespace vantry::shell::backend;
    const std::string_view mode = argc > 1 ? argv[1] : "";
    if (mode == "open" && argc > 2) {
        if (!open_outside(argv[2])) return 1;
        // The opener runs beside the caller: serve the main loop until it has ended and been heard.
        const std::string children = "/proc/self/task/" + std::to_string(getpid()) + "/children";
        for (int i = 0; i < 2000; ++i) {
            while (g_main_context_iteration(nullptr, FALSE)) {}
            std::ifstream list(children);
            std::string any;
            if (!(list >> any)) break;
            g_usleep(10000);
        }
        return 0;
    }
    if (mode == "settings") {
        if (!(argc > 2 && std::string_view(argv[2]) == "as-is")) keep_settings_in_memory_without_bus();
        GSettings* settings = g_settings_new("org.gtk.Settings.FileChooser");
        g_settings_set_boolean(settings, "show-hidden", TRUE);
        g_settings_sync();
        g_object_unref(settings);
        std::printf("backend %s\n", g_getenv("GSETTINGS_BACKEND") ? g_getenv("GSETTINGS_BACKEND") : "(default)");
        return 0;
    }
    std::fprintf(stderr, "usage: desktop_probe open URI | settings [as-is]\n");
    return 2;
}

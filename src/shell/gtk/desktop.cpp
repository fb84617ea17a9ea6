#include "desktop.h"

#include <cstdio>
#include <string>
#include <string_view>

#include <gio/gio.h>
#include <glib.h>

namespace vantry::shell::backend {

namespace {

std::string scheme_of(std::string_view uri) { return std::string(uri.substr(0, uri.find(':'))); }

void say_unopened(const std::string& scheme, const char* why) {
    std::fprintf(stderr, "vantry: no program on this desktop opens %s links (%s)\n", scheme.c_str(), why);
}

void on_opener_exit(GPid pid, gint status, gpointer data) {
    auto* scheme = static_cast<std::string*>(data);
    if (!g_spawn_check_wait_status(status, nullptr)) say_unopened(*scheme, "xdg-open found none");
    g_spawn_close_pid(pid);
    delete scheme;
}

// xdg-open may wait for the program it starts (a browser named by $BROWSER does), so it runs beside
// the window; it names every program it tried and missed, so only its verdict is reported.
bool start_opener(const char* uri) {
    const char* argv[] = {"xdg-open", uri, nullptr}; // argv, never a shell: the address is the page's
    GPid pid = 0;
    GError* error = nullptr;
    if (!g_spawn_async(nullptr, const_cast<gchar**>(argv), nullptr,
                       static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDOUT_TO_DEV_NULL |
                                                G_SPAWN_STDERR_TO_DEV_NULL),
                       nullptr, nullptr, &pid, &error)) {
        g_error_free(error);
        return false;
    }
    g_child_watch_add(pid, on_opener_exit, new std::string(scheme_of(uri)));
    return true;
}

} // namespace

bool open_outside(const char* uri) {
    const std::string_view u = uri;
    if (!(u.starts_with("https://") || u.starts_with("http://") || u.starts_with("mailto:"))) return false;
    GError* error = nullptr;
    if (g_app_info_launch_default_for_uri(uri, nullptr, &error)) return true;
    const std::string registered = error->message;
    g_error_free(error);
    if (start_opener(uri)) return true;
    say_unopened(scheme_of(u), registered.c_str());
    return false;
}

void keep_settings_in_memory_without_bus() {
    if (g_getenv("GSETTINGS_BACKEND") || g_getenv("DBUS_SESSION_BUS_ADDRESS")) return;
    // The per-user bus that GDBus finds on its own when no address is given.
    if (const char* runtime = g_getenv("XDG_RUNTIME_DIR")) {
        gchar* bus = g_build_filename(runtime, "bus", nullptr);
        const bool found = g_file_test(bus, G_FILE_TEST_EXISTS);
        g_free(bus);
        if (found) return;
    }
    g_setenv("GSETTINGS_BACKEND", "memory", TRUE);
}

} // namespace vantry::shell::backend

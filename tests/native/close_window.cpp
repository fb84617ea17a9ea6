// Sends a window the close request a window manager's close button sends, for tests driven from
// outside (xdotool cannot): vantry_close_window WINDOW-ID, on the display named by DISPLAY.
#include "xtest.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s WINDOW-ID\n", argv[0]);
        return 2;
    }
    char* end = nullptr;
    const unsigned long id = std::strtoul(argv[1], &end, 0);
    if (!end || *end || id == 0) {
        std::fprintf(stderr, "%s: not a window id: %s\n", argv[0], argv[1]);
        return 2;
    }
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "%s: cannot open the display\n", argv[0]);
        return 1;
    }
    vantry::xtest::request_close(d, static_cast<Window>(id));
    XCloseDisplay(d);
    return 0;
}

// The window's dealings with the desktop, through the real GIO, xdg-open and GSettings stores in a
// fresh home: outside links reach a program even when none is registered for their scheme, and the
// dialogs' settings write no warnings where there is no session bus.
#include <gtest/gtest.h>

#include "temp_dir.h"
#include "xtest.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace vantry::xtest;
using namespace std::chrono_literals;

namespace {

struct Home {
    testsupport::TempDir tmp{"vantry-desktop", "/tmp"};
    const fs::path& dir = tmp.path();
    Home() {
        for (const char* sub : {"data", "config", "dirs", "run"}) fs::create_directories(dir / sub);
        fs::permissions(dir / "run", fs::perms::owner_all);
    }
    // No session bus, no display, and no desktop files but the home's own.
    std::map<std::string, std::string> env() const {
        return {{"HOME", dir.string()},
                {"XDG_DATA_HOME", (dir / "data").string()},
                {"XDG_CONFIG_HOME", (dir / "config").string()},
                {"XDG_DATA_DIRS", (dir / "dirs").string()},
                {"XDG_RUNTIME_DIR", (dir / "run").string()},
                {"DBUS_SESSION_BUS_ADDRESS", ""},
                {"GSETTINGS_BACKEND", ""},
                {"BROWSER", ""},
                {"DISPLAY", ""},
                {"WAYLAND_DISPLAY", ""}};
    }
    // The user's browser, as xdg-open finds it through $BROWSER: it notes each address it is given in
    // the file returned.
    fs::path with_browser(std::map<std::string, std::string>& env) const {
        const fs::path browser = dir / "browser.sh", got = dir / "got";
        std::ofstream(browser) << "#!/bin/sh\necho \"$1\" >> '" << got.string() << "'\n";
        fs::permissions(browser, fs::perms::owner_all);
        env["BROWSER"] = browser.string();
        return got;
    }
};

std::string read_file(const fs::path& p) {
    std::ifstream in(p);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

TEST(Desktop, AMailLinkWithNoProgramRegisteredForItGoesToTheDesktopsOpener) {
    Home home;
    auto env = home.env();
    const fs::path got = home.with_browser(env);
    Child child({VANTRY_DESKTOP_PROBE, "open", "mailto:hello@coravelco.co"}, env);
    ASSERT_EQ(child.wait(30s), 0) << child.err();
    EXPECT_EQ(read_file(got), "mailto:hello@coravelco.co\n") << child.err();
    EXPECT_EQ(child.err(), "");
}

TEST(Desktop, AnAddressNothingOpensIsOneLineOnTheTerminal) {
    Home home;
    // No browser either: xdg-open tries its list of programs, each one missing.
    auto env = home.env();
    env["PATH"] = "/usr/bin:/bin";
    Child child({VANTRY_DESKTOP_PROBE, "open", "mailto:hello@coravelco.co"}, env);
    ASSERT_EQ(child.wait(30s), 0) << child.err();
    EXPECT_EQ(child.err(), "vantry: no program on this desktop opens mailto links (xdg-open found none)\n");
}

TEST(Desktop, OnlyOutsideSchemesAreHandedOver) {
    Home home;
    auto env = home.env();
    const fs::path got = home.with_browser(env);
    for (const char* uri : {"file:///etc/passwd", "javascript:alert(1)", "vantry://app/"}) {
        Child child({VANTRY_DESKTOP_PROBE, "open", uri}, env);
        EXPECT_EQ(child.wait(30s), 1) << uri;
    }
    EXPECT_FALSE(fs::exists(got));
}

TEST(Desktop, DialogSettingsWriteNoWarningsWithoutASessionBus) {
    Home home;
    auto env = home.env();
    env["XDG_DATA_DIRS"] = ""; // the system's, where the dialogs' settings are described
    // The default store, as the window used it before: it tries to start a bus and warns.
    {
        Child child({VANTRY_DESKTOP_PROBE, "settings", "as-is"}, env);
        ASSERT_EQ(child.wait(30s), 0) << child.err();
        EXPECT_NE(child.err().find("dconf"), std::string::npos) << "the default store no longer warns: " << child.err();
    }
    Child quiet({VANTRY_DESKTOP_PROBE, "settings"}, env);
    ASSERT_EQ(quiet.wait(30s), 0) << quiet.err();
    EXPECT_EQ(quiet.out(), "backend memory\n");
    EXPECT_EQ(quiet.err(), "");

    // With a bus to reach, the user's own store stays.
    auto with_bus = env;
    with_bus["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + (home.dir / "run" / "no-bus").string();
    Child kept({VANTRY_DESKTOP_PROBE, "settings"}, with_bus);
    ASSERT_EQ(kept.wait(30s), 0) << kept.err();
    EXPECT_EQ(kept.out(), "backend (default)\n");
}

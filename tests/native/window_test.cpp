// The program in a real window under a private Xvfb: start-up, the page, the window's geometry,
// closing, the command bridge, downloads, navigation, a crashed web process and the start-up failures.
#include <gtest/gtest.h> // before X11, whose macros clash with it

#include "temp_dir.h"
#include "xtest.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <sstream>

namespace fs = std::filesystem;
using namespace vantry::xtest;
using namespace std::chrono_literals;

namespace {

Xvfb* server = nullptr;

class XvfbEnvironment : public ::testing::Environment {
public:
    void SetUp() override { server = new Xvfb(); }
    void TearDown() override { delete server; }
};
const auto* const registered = ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);

// A fresh home for each run, so storage and downloads land where the test looks.
struct Home {
    testsupport::TempDir tmp{"vantry-window", "/tmp"};
    const fs::path& dir = tmp.path();
    std::map<std::string, std::string> env(bool with_display = true) const {
        auto e = sandbox_env();
        e.merge(std::map<std::string, std::string>{{"HOME", dir.string()},
                                                   {"XDG_DATA_HOME", (dir / "data").string()},
                                                   {"XDG_CACHE_HOME", (dir / "cache").string()},
                                                   {"XDG_CONFIG_HOME", (dir / "config").string()},
                                                   {"DISPLAY", with_display ? server->display_name() : ""}});
        return e;
    }
};

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The colour most pixels have, and how many pixels differ from it.
std::pair<std::uint32_t, std::size_t> dominant(const Image& img) {
    std::map<std::uint32_t, std::size_t> count;
    for (int y = 0; y < img.height; y += 2)
        for (int x = 0; x < img.width; x += 2) ++count[img.pixel(x, y)];
    auto best = count.begin();
    std::size_t total = 0;
    for (auto it = count.begin(); it != count.end(); ++it) {
        total += it->second;
        if (it->second > best->second) best = it;
    }
    return {best->first, total - best->second};
}

// Waits until the web view has painted the page: its own background, not the blank white of an empty
// view, with something drawn on it.
std::optional<Image> wait_for_paint(Display* d, Window w, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    do {
        Image img = screenshot(d, w);
        if (img.width > 0) {
            const auto [colour, others] = dominant(img);
            if (colour != 0xffffff && colour != 0x000000 && others > 20) return img;
        }
        std::this_thread::sleep_for(100ms);
    } while (std::chrono::steady_clock::now() < end);
    return std::nullopt;
}

void drain(Display* d) {
    XSync(d, False);
    while (XPending(d)) {
        XEvent e;
        XNextEvent(d, &e);
    }
}

int windows_created(Display* d) {
    XSync(d, False);
    int created = 0;
    while (XPending(d)) {
        XEvent e;
        XNextEvent(d, &e);
        created += e.type == CreateNotify;
    }
    return created;
}

} // namespace

// The program as shipped, and the observed build of the same code that also reports its page loads.
TEST(Window, OpensTheEmbeddedPageAsConfiguredAndExitsZeroWhenClosed) {
    for (const std::string program : {VANTRY_PROGRAM, VANTRY_OBSERVED_PROGRAM}) {
        SCOPED_TRACE(program);
        Home home;
        Display* d = server->display();
        // Arguments change nothing: the program reads none.
        Child child({program, "--devtools", "vantry://elsewhere/"}, home.env());
        const auto w = find_window(d, child.pid(), 60s);
        ASSERT_TRUE(w) << child.err();

        EXPECT_EQ(window_title(d, *w), "Vantry by Coravel Co.");
        const Size size = window_size(d, *w);
        EXPECT_EQ(size.width, 1280);
        EXPECT_EQ(size.height, 820);
        const auto min = min_size(d, *w);
        ASSERT_TRUE(min);
        EXPECT_EQ(min->width, 900);
        EXPECT_EQ(min->height, 600);
        EXPECT_FALSE(max_size(d, *w)) << "no upper limit";

        const auto painted = wait_for_paint(d, *w, 60s);
        ASSERT_TRUE(painted) << "the page never painted\n" << child.err();
        painted->write_ppm(fs::path(program).filename().string() + "-window.ppm");
        if (program == VANTRY_OBSERVED_PROGRAM) {
            const auto loaded = child.wait_for_line("load-finished ", 30s);
            ASSERT_TRUE(loaded) << child.out();
            EXPECT_EQ(*loaded, "load-finished vantry://app/");
        }
        // The web view keeps its storage under the per-user data folder named by the identifier.
        EXPECT_TRUE(fs::is_directory(home.dir / "data" / "co.coravelco.vantry"));

        request_close(d, *w);
        const auto status = child.wait(30s);
        ASSERT_TRUE(status) << "still running after the window closed";
        EXPECT_EQ(*status, 0) << child.err();
    }
}

// A page of our own, built into the same start-up code as the program's table, exercises what the
// shell offers the page.
TEST(Window, BridgeDownloadsAndNavigationFromAProbePage) {
    Home home;
    Display* d = server->display();
    Child child({VANTRY_PROBE_PROGRAM}, home.env());
    const auto title = child.wait_for_line("document-title probe {", 60s);
    ASSERT_TRUE(title) << child.out() << child.err();
    const std::string report = title->substr(std::string("document-title probe ").size());

    for (const char* expected :
         {R"("origin":"vantry://app")", R"("secure":true)", R"("invoke":"function")", R"("known":"0.1.0")",
          R"("forged":"pending")", R"("status":200,"type":"text/html","acao":"vantry://app","csp":null,"index":true)",
          R"("png":"text/html")", R"("still":"vantry://app/")"})
        EXPECT_NE(report.find(expected), std::string::npos) << expected << "\nin " << report;
    // The access tables decide; refusals carry the check's own texts.
    for (const char* expected : {R"("plugin:window|title":{"ok":"Vantry by Coravel Co."})",
                                 R"("plugin:window|set_title":{"error":"Command plugin:window|set_title not allowed by ACL"})",
                                 R"("plugin:log|log":{"error":"Command plugin:log|log not allowed by ACL"})",
                                 R"("plugin:app|app_hide":{"error":"Command plugin:app|app_hide not allowed by ACL"})",
                                 R"("plugin:nosuch|thing":{"error":"Command plugin:nosuch|thing not allowed by ACL"})",
                                 R"("version":{"error":"Command version not found"})", R"("keyless":"pending")"})
        EXPECT_NE(report.find(expected), std::string::npos) << expected << "\nin " << report;
    const std::string told =
        R"("told":{"path":")" + (home.dir / "Downloads" / "vantry-export-2026-01-01.json").string() + R"("})";
    EXPECT_NE(report.find(told), std::string::npos) << told << "\nin " << report;
    EXPECT_NE(child.err().find("dropped a command call without the right key"), std::string::npos) << child.err();

    const auto downloaded = child.wait_for_line("download-finished ", 30s);
    ASSERT_TRUE(downloaded) << child.out() << child.err();
    const fs::path file = home.dir / "Downloads" / "vantry-export-2026-01-01.json";
    EXPECT_EQ(*downloaded, "download-finished file://" + file.string());
    EXPECT_EQ(read_file(file), R"({"tasks":[]})");

    // A clicked outside link goes to the system, a scripted navigation away is just refused.
    const std::string out = child.out();
    EXPECT_NE(out.find("open-external https://example.com/\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("open-external http://127.0.0.1"), std::string::npos) << out;

    const auto w = find_window(d, child.pid(), 10s);
    ASSERT_TRUE(w);
    request_close(d, *w);
    EXPECT_EQ(child.wait(30s), 0);
}

TEST(Window, ACrashedWebProcessIsReplacedAndThePageLoadsAgain) {
    Home home;
    Child child({VANTRY_OBSERVED_PROGRAM}, home.env());
    ASSERT_TRUE(child.wait_for_line("load-finished ", 60s)) << child.err();
    const auto renderers = descendants_named(child.pid(), "WebKitWebProces");
    ASSERT_FALSE(renderers.empty());
    for (pid_t p : renderers) kill(p, SIGKILL);

    EXPECT_TRUE(child.wait_for_line("web-process-terminated", 30s)) << child.out() << child.err();
    const auto again = child.wait_for_line("load-finished ", 60s, 2);
    ASSERT_TRUE(again) << child.out() << child.err();
    EXPECT_EQ(*again, "load-finished vantry://app/");
    EXPECT_NE(child.err().find("the web process crashed; reloading the page"), std::string::npos) << child.err();

    const auto w = find_window(server->display(), child.pid(), 10s);
    ASSERT_TRUE(w);
    request_close(server->display(), *w);
    EXPECT_EQ(child.wait(30s), 0);
}

// Without a folder that is surely the user's own, the window still starts and keeps its storage in
// memory: a folder of the storage's name that another user made first is never written into.
TEST(Window, WithoutAPrivateDataFolderStorageStaysInMemory) {
    for (const bool with_data_home : {false, true}) {
        SCOPED_TRACE(with_data_home ? "XDG_DATA_HOME names a folder another user made" : "no HOME, no XDG_DATA_HOME");
        Home home;
        // The temporary folder, and the data folder, each hold a folder of the storage's name that is
        // not ours (when the test runs as root; otherwise a link to one open to everybody).
        const fs::path tmp = home.dir / "tmp", data = home.dir / "data";
        std::vector<fs::path> foreign{tmp / "co.coravelco.vantry", data / "co.coravelco.vantry"};
        for (const auto& f : foreign) {
            fs::create_directories(f);
            fs::permissions(f, fs::perms::all);
            if (geteuid() == 0) {
                ASSERT_EQ(chown(f.c_str(), 65534, 65534), 0);
            } else {
                // A folder of ours would only be tightened; a link in its place is refused too.
                fs::rename(f, f.string() + "-target");
                fs::create_directory_symlink(f.string() + "-target", f);
            }
        }
        auto env = home.env();
        env["TMPDIR"] = tmp.string();
        env["XDG_CACHE_HOME"] = "";
        env["HOME"] = "";
        if (!with_data_home) env["XDG_DATA_HOME"] = "";
        Child child({VANTRY_OBSERVED_PROGRAM}, env);
        ASSERT_TRUE(child.wait_for_line("load-finished ", 60s)) << child.err();
        const auto w = find_window(server->display(), child.pid(), 10s);
        ASSERT_TRUE(w);
        ASSERT_TRUE(wait_for_paint(server->display(), *w, 60s)) << "the page never painted\n" << child.err();

        const std::string err = child.err();
        const std::string line = "web storage is kept in memory for this run only";
        EXPECT_NE(err.find(line), std::string::npos) << err;
        EXPECT_EQ(err.find(line), err.rfind(line)) << "said more than once\n" << err;
        for (const auto& f : foreign) EXPECT_TRUE(fs::is_empty(f)) << f << " was written into";

        request_close(server->display(), *w);
        EXPECT_EQ(child.wait(30s), 0) << child.err();
        for (const auto& f : foreign) EXPECT_TRUE(fs::is_empty(f)) << f << " was written into";
    }
}

// The data folder as the launcher leaves it (0755), and a storage folder of ours left open to everybody:
// the storage folder is closed to others and used; the data folder stays passable for the backend. A
// link in the storage folder's place is refused.
TEST(Window, StorageGetsAPrivateFolderOfItsOwnInsideTheDataFolder) {
    for (const bool link : {false, true}) {
        SCOPED_TRACE(link ? "the storage folder is a link" : "the storage folder is open to everybody");
        Home home;
        const fs::path data = home.dir / "data" / "co.coravelco.vantry", storage = data / "window";
        fs::create_directories(data);
        fs::permissions(data, fs::perms::all); // others' write access is taken away
        const fs::path elsewhere = home.dir / "elsewhere";
        fs::create_directories(elsewhere);
        if (link) {
            fs::create_directory_symlink(elsewhere, storage);
        } else {
            fs::create_directories(storage);
            fs::permissions(storage, fs::perms::all);
        }
        Child child({VANTRY_OBSERVED_PROGRAM}, home.env());
        ASSERT_TRUE(child.wait_for_line("load-finished ", 60s)) << child.err();
        const auto w = find_window(server->display(), child.pid(), 10s);
        ASSERT_TRUE(w);
        ASSERT_TRUE(wait_for_paint(server->display(), *w, 60s)) << "the page never painted\n" << child.err();
        request_close(server->display(), *w);
        EXPECT_EQ(child.wait(30s), 0) << child.err();

        const std::string err = child.err();
        struct stat st {};
        ASSERT_EQ(stat(data.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0755u);
        if (link) {
            EXPECT_NE(err.find("web storage is kept in memory for this run only"), std::string::npos) << err;
            EXPECT_TRUE(fs::is_empty(elsewhere)) << "the link's target was written into";
        } else {
            EXPECT_EQ(err.find("web storage is kept in memory"), std::string::npos) << err;
            ASSERT_EQ(lstat(storage.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0700u);
            EXPECT_FALSE(fs::is_empty(storage)) << "nothing was stored";
        }
    }
}

// A close hides the window and waits for the page before the process ends; more close requests, or
// the page's process dying in that time, neither hang it nor bring the page back.
TEST(Window, ACloseRequestEndsTheProgramOnceEvenWhenRepeatedOrThePageDies) {
    for (const bool kill_page : {false, true}) {
        SCOPED_TRACE(kill_page ? "the page's process killed" : "three close requests");
        Home home;
        Child child({VANTRY_OBSERVED_PROGRAM}, home.env());
        ASSERT_TRUE(child.wait_for_line("load-finished ", 60s)) << child.err();
        const auto w = find_window(server->display(), child.pid(), 10s);
        ASSERT_TRUE(w);
        const auto renderers = descendants_named(child.pid(), "WebKitWebProces");
        request_close(server->display(), *w);
        if (kill_page) {
            ASSERT_TRUE(child.wait_for_line("window-closing", 10s)) << child.out();
            for (pid_t p : renderers) kill(p, SIGKILL);
        } else {
            request_close(server->display(), *w);
            request_close(server->display(), *w);
        }
        EXPECT_EQ(child.wait(30s), 0) << child.out() << child.err();
        const std::string out = child.out();
        EXPECT_NE(out.find("window-closed "), std::string::npos) << out;
        EXPECT_EQ(out.find("window-closed "), out.rfind("window-closed ")) << out;
        EXPECT_EQ(out.find("web-process-terminated"), std::string::npos) << "reloaded while closing\n" << out;
        if (!kill_page) {
            EXPECT_NE(out.find("window-closed page-done"), std::string::npos) << "the page never said it was done\n" << out;
        }
    }
}

// Start-up failures end the process with 101 and their report before any window exists.
TEST(StartupFailure, EachEndsWith101AndItsMessageAndOpensNoWindow) {
    struct Case {
        std::string program;
        bool display;
        std::vector<std::string> lines; // standard error, in order
    };
    const Case cases[] = {
        {VANTRY_FAIL_CONTEXT_PROGRAM,
         true,
         {"thread 'vantry-shell-context' panicked: the version \"0.1\" is not a semantic version",
          "the generated vantry-shell `Context` panicked during creation"}},
        {VANTRY_FAIL_THREAD_PROGRAM, true, {"unable to create thread with 8MiB stack: "}},
        {VANTRY_PROGRAM, false, {"error while running vantry-shell application: cannot open a display"}},
    };
    Display* d = server->display();
    XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        Home home;
        drain(d);
        Child child({c.program}, home.env(c.display));
        const auto status = child.wait(30s);
        ASSERT_TRUE(status);
        EXPECT_EQ(*status, 101);
        const std::string err = child.err();
        std::size_t at = 0;
        for (const auto& line : c.lines) {
            at = err.find(line, at);
            ASSERT_NE(at, std::string::npos) << "missing: " << line << "\nin:\n" << err;
        }
        if (c.lines.size() == 2) { EXPECT_EQ(err, c.lines[0] + "\n" + c.lines[1] + "\n"); }
        EXPECT_EQ(windows_created(d), 0);
    }
    XSelectInput(d, DefaultRootWindow(d), NoEventMask);
}

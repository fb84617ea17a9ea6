/*
 * Drives end-to-end desktop tests. Xvfb starts a private X server and opens a display on it. Child
 * runs a program with an adjusted environment while two threads collect its stdout and stderr into
 * strings guarded by mutex_, and changed_ wakes wait_for_line when output arrives. Free functions
 * find, inspect, capture and close the windows a process owns, polling with timeouts.
 * descendants_named walks /proc to find processes started beneath a given one.
 */
#include "xtest.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace vantry::xtest {

namespace {
// Windows come and go while the tests look at them; a request about one that just went away must
// not end the test process (Xlib's default handler exits).
int ignore_x_errors(Display*, XErrorEvent*) { return 0; }
} // namespace

Xvfb::Xvfb() {
    XSetErrorHandler(ignore_x_errors);
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe");
    // With -displayfd, Xvfb picks a free display number and writes it, followed by a newline, to
    // the descriptor whose number is passed.
    pid_ = fork();
    if (pid_ == 0) {
        close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1600x1000x24", "-nolisten", "tcp", "-noreset",
               static_cast<char*>(nullptr));
        // This is reached only if exec fails; _exit skips the atexit handlers and destructors
        // inherited from the parent.
        _exit(127);
    }
    // With its write end closed, the parent's read returns 0 if Xvfb dies before writing, so the
    // loop below ends instead of hanging.
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) throw std::runtime_error("Xvfb did not start");
    name_ = ":" + number;
    // The display is tried up to 100 times, 50 ms apart, for about five seconds.
    for (int i = 0; i < 100 && !display_; ++i) {
        display_ = XOpenDisplay(name_.c_str());
        if (!display_) std::this_thread::sleep_for(50ms);
    }
    if (!display_) throw std::runtime_error("cannot open " + name_);
}

Xvfb::~Xvfb() {
    if (display_) XCloseDisplay(display_);
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

Child::Child(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env) {
    std::map<std::string, std::string> all;
    for (char** e = environ; *e; ++e) {
        const std::string kv = *e;
        const auto eq = kv.find('=');
        // Each entry is split at its first '=', so values may themselves contain '='.
        if (eq != std::string::npos) all[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
    for (const auto& [k, v] : env) {
        // An empty value in env removes the variable instead of setting it empty.
        if (v.empty())
            all.erase(k);
        else
            all[k] = v;
    }
    std::vector<std::string> env_text;
    for (const auto& [k, v] : all) env_text.push_back(k + "=" + v);

    int out[2], err[2];
    // O_CLOEXEC keeps these pipe ends out of the executed program. dup2 clears the flag on its
    // copies, so only descriptors 1 and 2 survive exec.
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ == 0) {
        dup2(out[1], 1);
        dup2(err[1], 2);
        std::vector<char*> args, envp;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        for (const auto& e : env_text) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        // execve does not search PATH, so argv[0] must be a path to the program.
        execve(args[0], args.data(), envp.data());
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    // There is one reader per pipe, so a child that fills one pipe cannot stall while the other is
    // being read.
    out_reader_ = std::thread([this, fd = out[0]] { pump(fd, out_); });
    err_reader_ = std::thread([this, fd = err[0]] { pump(fd, err_); });
}

void Child::pump(int fd, std::string& into) {
    char buf[4096];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        // End of file arrives only when every process holding the write end has closed it; a read
        // error also stops the loop.
        if (n <= 0) break;
        std::lock_guard lock(mutex_);
        into.append(buf, static_cast<std::size_t>(n));
        changed_.notify_all();
    }
    close(fd);
}

Child::~Child() {
    if (!status_) {
        // A child not yet reaped is killed and given up to ten seconds to be reaped before the
        // readers are joined.
        kill(pid_, SIGKILL);
        wait(10s);
    }
    // The web view's helper processes may hold the pipes a little longer.
    if (out_reader_.joinable()) out_reader_.join();
    if (err_reader_.joinable()) err_reader_.join();
}

std::optional<int> Child::wait(std::chrono::milliseconds timeout) {
    if (status_) return status_;
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int st = 0;
        const pid_t r = waitpid(pid_, &st, WNOHANG);
        if (r == pid_) {
            // A normal exit gives its exit code, and a signal gives 128 plus its number; e.g.
            // SIGKILL (9) gives 137.
            status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
            return status_;
        }
        if (std::chrono::steady_clock::now() > end) return std::nullopt;
        std::this_thread::sleep_for(10ms);
    }
}

std::optional<std::string> Child::wait_for_line(const std::string& prefix, std::chrono::milliseconds timeout, int nth) {
    std::unique_lock lock(mutex_);
    std::optional<std::string> found;
    // Each wake rescans all of out_ and counts the lines that start with prefix. lines.good()
    // after getline holds only when the line ended in a newline, so a partly written last line is
    // never returned. nth is one-based.
    changed_.wait_for(lock, timeout, [&] {
        std::istringstream lines(out_);
        int seen = 0;
        for (std::string line; std::getline(lines, line);)
            if (line.rfind(prefix, 0) == 0 && lines.good() && ++seen == nth) {
                found = line;
                return true;
            }
        return false;
    });
    return found;
}

std::string Child::out() {
    std::lock_guard lock(mutex_);
    return out_;
}

std::string Child::err() {
    std::lock_guard lock(mutex_);
    return err_;
}

std::uint32_t Image::pixel(int x, int y) const {
    // Pixels are stored as three bytes each, row by row. For example, at width 10 the pixel at x
    // 2, y 1 starts at (10 + 2) × 3 = 36, and the result is packed as 0xRRGGBB.
    const auto i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
    return std::uint32_t{rgb[i]} << 16 | std::uint32_t{rgb[i + 1]} << 8 | rgb[i + 2];
}

void Image::write_ppm(const std::filesystem::path& path) const {
    std::ofstream f(path, std::ios::binary);
    f << "P6\n" << width << " " << height << "\n255\n";
    f.write(reinterpret_cast<const char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
}

namespace {

std::optional<long> cardinal_property(Display* d, Window w, const char* name) {
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char* data = nullptr;
    // One 32-bit CARDINAL item is requested. Xlib returns 32-bit property data as longs, which is
    // why it is read as a long.
    if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 1, False, XA_CARDINAL, &type, &format, &n, &after, &data) !=
            Success ||
        !data || n == 0) {
        if (data) XFree(data);
        return std::nullopt;
    }
    const long v = *reinterpret_cast<long*>(data);
    XFree(data);
    return v;
}

} // namespace

std::vector<Window> windows_of(Display* d, pid_t pid) {
    std::vector<Window> out;
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    // Only direct children of the root window are examined.
    XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n);
    for (unsigned i = 0; i < n; ++i)
        if (cardinal_property(d, children[i], "_NET_WM_PID") == pid) out.push_back(children[i]);
    if (children) XFree(children);
    return out;
}

std::optional<Window> find_window(Display* d, pid_t pid, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    do {
        for (Window w : windows_of(d, pid)) {
            XWindowAttributes a;
            // Only viewable windows count, so windows that exist but are not shown yet are passed
            // over. The do-while tries at least once even with a zero timeout.
            if (XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable) return w;
        }
        std::this_thread::sleep_for(20ms);
    } while (std::chrono::steady_clock::now() < end);
    return std::nullopt;
}

std::string window_title(Display* d, Window w) {
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char* data = nullptr;
    std::string title;
    // The UTF-8 _NET_WM_NAME is preferred, read up to 1024 32-bit units. When it is missing or
    // empty, WM_NAME is read through XFetchName instead.
    if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), 0, 1024, False, XInternAtom(d, "UTF8_STRING", False),
                           &type, &format, &n, &after, &data) == Success &&
        data) {
        title.assign(reinterpret_cast<char*>(data), n);
        XFree(data);
    }
    if (title.empty()) {
        char* name = nullptr;
        if (XFetchName(d, w, &name) && name) {
            title = name;
            XFree(name);
        }
    }
    return title;
}

Size window_size(Display* d, Window w) {
    XWindowAttributes a{};
    XGetWindowAttributes(d, w, &a);
    return {a.width, a.height};
}

std::optional<Size> min_size(Display* d, Window w) {
    XSizeHints hints{};
    long supplied = 0;
    if (!XGetWMNormalHints(d, w, &hints, &supplied) || !(hints.flags & PMinSize)) return std::nullopt;
    return Size{hints.min_width, hints.min_height};
}

std::optional<Size> max_size(Display* d, Window w) {
    XSizeHints hints{};
    long supplied = 0;
    if (!XGetWMNormalHints(d, w, &hints, &supplied) || !(hints.flags & PMaxSize)) return std::nullopt;
    return Size{hints.max_width, hints.max_height};
}

Image screenshot(Display* d, Window w) {
    const Size size = window_size(d, w);
    Image img;
    // A failed capture returns an Image with zero width and height and no pixels.
    XImage* x = XGetImage(d, w, 0, 0, static_cast<unsigned>(size.width), static_cast<unsigned>(size.height), AllPlanes, ZPixmap);
    if (!x) return img;
    img.width = size.width;
    img.height = size.height;
    img.rgb.reserve(static_cast<std::size_t>(size.width * size.height * 3));
    for (int y = 0; y < size.height; ++y)
        for (int xx = 0; xx < size.width; ++xx) {
            const unsigned long p = XGetPixel(x, xx, y);
            // The shifts take red from bits 16–23, green from 8–15 and blue from 0–7, the layout
            // of a 24-bit TrueColor visual such as the screen Xvfb is started with.
            img.rgb.push_back(static_cast<std::uint8_t>((p & x->red_mask) >> 16));
            img.rgb.push_back(static_cast<std::uint8_t>((p & x->green_mask) >> 8));
            img.rgb.push_back(static_cast<std::uint8_t>(p & x->blue_mask));
        }
    XDestroyImage(x);
    return img;
}

void request_close(Display* d, Window w) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    // WM_DELETE_WINDOW asks the client to close the window itself, as a close button would, rather
    // than destroying it.
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, w, False, NoEventMask, &e);
    XFlush(d);
}

std::map<std::string, std::string> sandbox_env() {
    // The probe runs once per process. If bwrap can create its namespaces, no change is needed;
    // otherwise the returned variable makes the web view run without its sandbox.
    static const bool works = std::system("bwrap --ro-bind / / --unshare-all true >/dev/null 2>&1") == 0;
    if (works) return {};
    return {{"WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1"}};
}

std::vector<pid_t> descendants_named(pid_t ancestor, const std::string& name) {
    std::map<pid_t, pid_t> parent;
    std::map<pid_t, std::string> comm;
    for (const auto& e : std::filesystem::directory_iterator("/proc")) {
        const std::string n = e.path().filename();
        if (n.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(e.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        // The command name sits in parentheses and may contain spaces or ')', so its end is the
        // last ')'. The state and parent pid follow after one space.
        const auto open = line.find('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        const pid_t pid = std::stoi(n);
        comm[pid] = line.substr(open + 1, close - open - 1);
        std::istringstream rest(line.substr(close + 2));
        char state;
        pid_t ppid;
        rest >> state >> ppid;
        parent[pid] = ppid;
    }
    std::vector<pid_t> out;
    for (const auto& [pid, c] : comm) {
        if (c.rfind(name, 0) != 0) continue;
        // The walk climbs recorded parents until it reaches pid 1 or an unknown pid, which
        // operator[] reads as 0. A process is collected when its name starts with name and the
        // ancestor is above it; the ancestor itself is not listed.
        for (pid_t p = parent[pid]; p > 1; p = parent[p])
            if (p == ancestor) {
                out.push_back(pid);
                break;
            }
    }
    return out;
}

} // namespace vantry::xtest

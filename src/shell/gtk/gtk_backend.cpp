// Linux back end of the shell: GTK 3 windows with WebKitGTK 4.1 web views, the page served from the
// asset table over vantry://app, and the keyed command bridge.
#include "../asset_handler.h"
#include "../backend.h"
#include "../bridge.h"
#include "../window_close.h"
#include "desktop.h"

#include <fcntl.h>
#include <gtk/gtk.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <optional>
#include <string_view>

// Test builds of the shell (VANTRY_SHELL_OBSERVED) report what happens on standard output and never
// hand links to another program.
#ifdef VANTRY_SHELL_OBSERVED
#define OBSERVE(...) (std::printf(__VA_ARGS__), std::fflush(stdout))
#else
#define OBSERVE(...) ((void)0)
#endif

namespace vantry::shell::backend {

namespace {

// The name must equal the "::bridge" detail in the signal connected in create_window, or the
// messages would reach no handler.
constexpr const char* bridge_handler = "bridge";

struct Shell;

// Each created window gets one of these. It answers window commands as a WindowQuery and serves as
// the CloseHost that its WindowClose drives. Shell::windows owns it, so the pointer given as
// signal and timer data outlives the GTK window itself.
class Window final : public WindowQuery, public CloseHost {
public:
    Window(Shell& shell, WindowOptions options) : shell_(shell), options_(std::move(options)) {}

    Shell& shell() { return shell_; }
    const WindowOptions& options() const { return options_; }
    GtkWindow* window = nullptr;
    WebKitWebView* view = nullptr;
    // The times of recent web-process terminations. on_web_process_terminated trims this to the
    // last minute to decide whether to reload.
    std::deque<std::chrono::steady_clock::time_point> crashes;
    WindowClose closing{*this};
    // GLib source ids, where 0 means no timer is pending. on_close_timer clears an id before
    // calling WindowClose, so cancel_timer never removes a source that has already run.
    guint poll_timer = 0, deadline_timer = 0;
    GCancellable* probe = nullptr; // a look at the page still waiting for its answer

    void hide_window() override { gtk_widget_hide(GTK_WIDGET(window)); }
    void start_timer(CloseTimer timer, std::chrono::milliseconds after) override;
    void cancel_timer(CloseTimer timer) override {
        // The id is chosen by reference, so removing the source and clearing the id act on the
        // same field.
        guint& source = timer == CloseTimer::poll ? poll_timer : deadline_timer;
        if (source) g_source_remove(source);
        source = 0;
    }
    void ask_page() override;
    void cancel_question() override {
        if (probe) g_cancellable_cancel(probe); // its answer finds the close ended and does nothing
    }
    void destroy_window() override;
    void note(const std::string& line) override {
        OBSERVE("%s\n", line.c_str());
        (void)line;
    }

    std::string label() const override { return options_.label; }
    std::string title() const override {
        const char* t = gtk_window_get_title(window);
        return t ? t : "";
    }
    // Allocations are in logical pixels and are multiplied by GTK's integer scale: an 800x600 view
    // at scale 2 reports 1600x1200.
    PhysicalSize inner_size() const override {
        const int s = scale();
        return {static_cast<std::uint32_t>(gtk_widget_get_allocated_width(GTK_WIDGET(view)) * s),
                static_cast<std::uint32_t>(gtk_widget_get_allocated_height(GTK_WIDGET(view)) * s)};
    }
    PhysicalSize outer_size() const override {
        GdkRectangle r{};
        // Before the window is realized there is no GdkWindow, so the rectangle stays zero and the
        // size reads as 0x0.
        if (auto* g = gtk_widget_get_window(GTK_WIDGET(window))) gdk_window_get_frame_extents(g, &r);
        return {static_cast<std::uint32_t>(r.width * scale()), static_cast<std::uint32_t>(r.height * scale())};
    }
    PhysicalPosition inner_position() const override {
        int x = 0, y = 0;
        // The position is the view's origin on the screen, in root-window coordinates, scaled like
        // the sizes.
        if (auto* g = gtk_widget_get_window(GTK_WIDGET(view))) gdk_window_get_origin(g, &x, &y);
        return {x * scale(), y * scale()};
    }
    PhysicalPosition outer_position() const override {
        GdkRectangle r{};
        if (auto* g = gtk_widget_get_window(GTK_WIDGET(window))) gdk_window_get_frame_extents(g, &r);
        return {r.x * scale(), r.y * scale()};
    }
    double scale_factor() const override { return scale(); }
    bool is_fullscreen() const override { return state() & GDK_WINDOW_STATE_FULLSCREEN; }
    bool is_minimized() const override { return state() & GDK_WINDOW_STATE_ICONIFIED; }
    bool is_maximized() const override { return state() & GDK_WINDOW_STATE_MAXIMIZED; }
    bool is_focused() const override { return gtk_window_is_active(window); }
    bool is_decorated() const override { return gtk_window_get_decorated(window); }
    bool is_resizable() const override { return gtk_window_get_resizable(window); }
    // Maximizable is reported only when the window can also be resized.
    bool is_maximizable() const override { return options_.maximizable && is_resizable(); }
    bool is_minimizable() const override { return options_.minimizable; }
    bool is_closable() const override { return gtk_window_get_deletable(window); }
    bool is_visible() const override { return gtk_widget_get_visible(GTK_WIDGET(window)); }
    bool is_enabled() const override { return gtk_widget_get_sensitive(GTK_WIDGET(window)); }
    bool is_always_on_top() const override { return state() & GDK_WINDOW_STATE_ABOVE; }

private:
    // The scale is GTK's integer factor, so scale_factor returns whole numbers only.
    int scale() const { return gtk_widget_get_scale_factor(GTK_WIDGET(window)); }
    // With no GdkWindow yet, the state is empty and every state flag reads false.
    GdkWindowState state() const {
        auto* g = gtk_widget_get_window(GTK_WIDGET(window));
        return g ? gdk_window_get_state(g) : GdkWindowState{};
    }

    Shell& shell_;
    WindowOptions options_;
};

struct Shell {
    Launch launch;
    // Made once per Shell, which run creates once, so every window and page of a run shares one
    // key. If the kernel has no randomness, the throw happens while run builds the Shell.
    std::string key = new_bridge_key();
    WebKitWebContext* context = nullptr;
    std::vector<std::unique_ptr<Window>> windows;
    // Counts the windows created and not yet destroyed. on_window_destroyed decrements it and ends
    // the main loop at zero.
    int open_windows = 0;
    // Dropped calls are held unanswered (releasing a reply would resolve the page's promise); the
    // oldest is let go once there are many, so a page cannot grow this without bound.
    std::deque<WebKitScriptMessageReply*> unanswered;
};

bool on_app_origin(std::string_view uri) {
    return uri == app_origin || (uri.starts_with(app_origin) && uri[app_origin.size()] == '/');
}

// Addresses a page may load inside the window besides its own origin's.
bool stays_inside(std::string_view uri) {
    // A blob: address stays inside only when the origin after "blob:" is the app's own.
    return on_app_origin(uri) || uri.starts_with("about:") || (uri.starts_with("blob:") && on_app_origin(uri.substr(5)));
}

std::string start_address(const std::string& url) {
    if (url.find("://") != std::string::npos) return url;
    std::string page = url;
    while (!page.empty() && page.front() == '/') page.erase(0, 1);
    if (page == "index.html") page.clear(); // the window opens the root of the origin
    return std::string(app_origin) + "/" + page;
}

// Test builds print only the schemes open_outside would accept, so both builds act on the same
// links.
void open_outside_link(const char* uri) {
#ifdef VANTRY_SHELL_OBSERVED
    const std::string_view u = uri;
    if (u.starts_with("https://") || u.starts_with("http://") || u.starts_with("mailto:")) OBSERVE("open-external %s\n", uri);
#else
    open_outside(uri);
#endif
}

// Every request on the app scheme is answered at once from the asset table. g_bytes_new copies the
// body, so the local AssetResponse may go away. The unrefs at the end drop only this function's
// references.
void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
    auto* shell = static_cast<Shell*>(data);
    const AssetResponse r = answer_asset_request(webkit_uri_scheme_request_get_uri(request), *shell->launch.options.assets);
    GBytes* bytes = g_bytes_new(r.body.data(), r.body.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(r.body.size()));
    // A reason phrase is given only for status 500; every other status passes none.
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(r.status),
                                          r.status == 500 ? "Internal Server Error" : nullptr);
    webkit_uri_scheme_response_set_content_type(response, r.content_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    // The type goes in the headers too, or fetch() would see no Content-Type.
    soup_message_headers_append(headers, "Content-Type", r.content_type.c_str());
    for (const auto& [name, value] : r.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers); // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

// Gives an empty string when the property is missing or is not a string, so a call without a key
// never matches the 64-digit key.
std::string string_property(JSCValue* object, const char* name) {
    std::string out;
    JSCValue* v = jsc_value_object_get_property(object, name);
    if (v && jsc_value_is_string(v)) {
        char* s = jsc_value_to_string(v);
        out = s;
        g_free(s);
    }
    if (v) g_object_unref(v);
    return out;
}

// Missing, null or undefined args become "{}", as InvokeRequest promises. "{}" is also kept if
// serialising fails.
std::string args_json(JSCValue* message) {
    JSCValue* args = jsc_value_object_get_property(message, "args");
    std::string out = "{}";
    if (args && !jsc_value_is_null(args) && !jsc_value_is_undefined(args)) {
        if (char* json = jsc_value_to_json(args, 0)) {
            out = json;
            g_free(json);
        }
    }
    if (args) g_object_unref(args);
    return out;
}

gboolean on_bridge_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data) {
    auto* window = static_cast<Window*>(data);
    Shell& shell = window->shell();
    // Any message that is not an object, or whose key is wrong, takes this path, and the handler
    // never sees it.
    if (!jsc_value_is_object(message) || !keys_match(string_property(message, "key"), shell.key)) {
        std::fprintf(stderr, "%s: dropped a command call without the right key\n", shell_name.data());
        // The reply is kept referenced so the page's promise stays pending. Once 65 are held, the
        // oldest is released, which keeps at most 64.
        shell.unanswered.push_back(webkit_script_message_reply_ref(reply));
        if (shell.unanswered.size() > 64) {
            webkit_script_message_reply_unref(shell.unanswered.front());
            shell.unanswered.pop_front();
        }
        return TRUE;
    }
    InvokeRequest request;
    request.command = string_property(message, "cmd");
    request.args_json = args_json(message);
    // The origin comes from the view's current address, the top-level document, because the bridge
    // script is injected only into the top frame.
    const char* uri = webkit_web_view_get_uri(window->view);
    request.origin = origin_of(uri ? uri : "");
    request.window = window;

    InvokeResult result;
    // A std::exception from the handler becomes a rejected promise carrying its message, instead
    // of leaving this GLib callback.
    try {
        result = shell.launch.handler(request);
    } catch (const std::exception& e) { result = {false, {}, e.what()}; }
    if (!result.ok) {
        webkit_script_message_reply_return_error_message(reply, result.error.c_str());
        return TRUE;
    }
    JSCContext* js = jsc_value_get_context(message);
    // An empty answer is sent as JSON null.
    JSCValue* value = jsc_value_new_from_json(js, result.value_json.empty() ? "null" : result.value_json.c_str());
    // A parse failure shows up as an exception on the context or as no value. The exception is
    // cleared so it does not stay pending in the page's context.
    if (jsc_context_get_exception(js) || !value) {
        jsc_context_clear_exception(js);
        webkit_script_message_reply_return_error_message(reply, "the command's answer is not JSON");
    } else {
        webkit_script_message_reply_return_value(reply, value);
    }
    if (value) g_object_unref(value);
    return TRUE;
}

// Responses of a type WebKit can show are shown, and others are downloaded. Navigations within the
// app origin, about: and app blobs proceed. A new window for the app origin loads in this view
// instead. New windows, user gestures and link clicks to other addresses go to the desktop. Every
// other navigation is dropped without notice.
gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        if (webkit_response_policy_decision_is_mime_type_supported(response)) return FALSE;
        webkit_policy_decision_download(decision);
        return TRUE;
    }
    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && stays_inside(uri)) return FALSE;
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION && on_app_origin(uri)) {
        webkit_web_view_load_uri(view, uri); // one window: the page opens in it
    } else if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION || webkit_navigation_action_is_user_gesture(action) ||
               webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED) {
        open_outside_link(uri);
    }
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

// Runs once, since it returns G_SOURCE_REMOVE.
gboolean destroy_window_now(gpointer data) {
    gtk_widget_destroy(GTK_WIDGET(static_cast<Window*>(data)->window));
    return G_SOURCE_REMOVE;
}

// The destroy waits until the current signal has returned. High idle priority lets it run ahead of
// default idle work.
void Window::destroy_window() {
    // Not from inside a signal of the view itself (a dying page's, say): the view would be freed
    // under WebKit's feet.
    g_idle_add_full(G_PRIORITY_HIGH_IDLE, destroy_window_now, this, nullptr);
}

// The id is cleared before timer_fired, because that call may start a new timer of the same kind
// and store a fresh id.
gboolean on_close_timer(gpointer data, CloseTimer timer) {
    auto* w = static_cast<Window*>(data);
    (timer == CloseTimer::poll ? w->poll_timer : w->deadline_timer) = 0;
    w->closing.timer_fired(timer);
    return G_SOURCE_REMOVE;
}
gboolean on_poll_timer(gpointer data) { return on_close_timer(data, CloseTimer::poll); }
gboolean on_deadline_timer(gpointer data) { return on_close_timer(data, CloseTimer::deadline); }

void Window::start_timer(CloseTimer timer, std::chrono::milliseconds after) {
    const auto ms = static_cast<guint>(after.count());
    if (timer == CloseTimer::poll)
        poll_timer = g_timeout_add(ms, on_poll_timer, this);
    else
        deadline_timer = g_timeout_add(ms, on_deadline_timer, this);
}

// Expects the probe's answer as [visibilityState, count]. Anything else leaves the default
// PageState, and a fractional count is truncated.
PageState page_state(JSCValue* value) {
    PageState state;
    if (jsc_value_is_array(value)) {
        JSCValue* visibility = jsc_value_object_get_property_at_index(value, 0);
        JSCValue* count = jsc_value_object_get_property_at_index(value, 1);
        if (jsc_value_is_string(visibility)) {
            char* s = jsc_value_to_string(visibility);
            state.hidden = std::string_view(s) == "hidden";
            g_free(s);
        }
        if (jsc_value_is_number(count)) state.writes = static_cast<long>(jsc_value_to_double(count));
        g_object_unref(visibility);
        g_object_unref(count);
    }
    return state;
}

// The probe pointer is cleared first, so cancel_question no longer sees it. state stays empty when
// evaluation failed or the close has ended, and page_answered is called in every case.
void on_close_probe_answer(GObject* source, GAsyncResult* result, gpointer data) {
    auto* w = static_cast<Window*>(data);
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
    g_clear_object(&w->probe);
    // Once the close has ended the view may be gone too, so the answer is not read.
    std::optional<PageState> state;
    if (value && !w->closing.ended()) state = page_state(value);
    if (value) g_object_unref(value);
    if (error) g_error_free(error);
    w->closing.page_answered(state);
}

// Each question gets a new cancellable. A length of -1 tells WebKit the script is null-terminated.
void Window::ask_page() {
    probe = g_cancellable_new();
    webkit_web_view_evaluate_javascript(view, close_probe_script, -1, nullptr, nullptr, probe, on_close_probe_answer, this);
}

// Returning TRUE stops GTK from destroying the window itself. WindowClose decides and later calls
// destroy_window.
gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer data) {
    static_cast<Window*>(data)->closing.request();
    return TRUE;
}

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
    // Terminations requested through the API are not treated as crashes.
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
    auto* window = static_cast<Window*>(data);
    if (window->closing.active()) { // the page is gone with whatever it held; no reload for a closing window
        window->closing.page_gone();
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    auto& crashes = window->crashes;
    crashes.push_back(now);
    while (!crashes.empty() && now - crashes.front() > std::chrono::minutes(1)) crashes.pop_front();
    const char* what = reason == WEBKIT_WEB_PROCESS_CRASHED ? "crashed" : "exceeded its memory limit";
    if (crashes.size() > 3) {
        // Reloading into the same fault again and again helps nobody.
        std::fprintf(stderr, "%s: the web process %s again; not reloading\n", shell_name.data(), what);
        // The notice loads under about:blank, which on_decide_policy lets stay inside and which
        // gets no bridge script.
        webkit_web_view_load_alternate_html(
            view,
            "<!doctype html><p style=\"font-family:sans-serif;padding:2em\">The page stopped working. "
            "Close the window and start the program again.</p>",
            "about:blank", nullptr);
        return;
    }
    std::fprintf(stderr, "%s: the web process %s; reloading the page\n", shell_name.data(), what);
    OBSERVE("web-process-terminated\n");
    webkit_web_view_reload(view);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
    if (event == WEBKIT_LOAD_FINISHED) OBSERVE("load-finished %s\n", webkit_web_view_get_uri(view));
    (void)view;
}

void on_title_changed(WebKitWebView* view, GParamSpec*, gpointer) {
    OBSERVE("document-title %s\n", webkit_web_view_get_title(view) ? webkit_web_view_get_title(view) : "");
    (void)view;
}

// The folder is the user's download directory, or ~/Downloads, created when missing.
// g_path_get_basename strips any folders from the suggested name. When "report.pdf" exists, the
// next tries are "report (1).pdf" and "report (2).pdf".
std::string unique_destination(const std::string& suggested) {
    const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    std::string folder = dir ? dir : std::string(g_get_home_dir()) + "/Downloads";
    g_mkdir_with_parents(folder.c_str(), 0755);
    gchar* base = g_path_get_basename(suggested.empty() ? "download" : suggested.c_str());
    std::string name = base;
    g_free(base);
    // g_path_get_basename returns "/" for "/" and "." for an empty path, so these all fall back to
    // "download".
    if (name.empty() || name == "." || name == ".." || name == "/") name = "download";
    const auto dot = name.rfind('.');
    // A dot at position 0 is not treated as an extension, so ".bashrc" repeats as ".bashrc (1)".
    const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    const std::string ext = dot == std::string::npos || dot == 0 ? "" : name.substr(dot);
    std::string path = folder + "/" + name;
    for (int n = 1; g_file_test(path.c_str(), G_FILE_TEST_EXISTS); ++n)
        path = folder + "/" + stem + " (" + std::to_string(n) + ")" + ext;
    return path;
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer) {
    const std::string path = unique_destination(suggested ? suggested : "");
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    // With overwrite off, WebKit does not replace a file already at the chosen path.
    webkit_download_set_allow_overwrite(download, FALSE);
    webkit_download_set_destination(download, uri);
    g_free(uri);
    return TRUE;
}

std::string json_string(const char* text) {
    std::string out = "\"";
    for (const unsigned char c : std::string_view(text)) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// The page learns where its download went (or why it did not), since nothing else in the window shows it.
void tell_page_of_download(WebKitDownload* download, const char* field, const char* value) {
    WebKitWebView* view = webkit_download_get_web_view(download);
    if (!view) return;
    // field is inserted as a bare object key; the callers pass only "error" or "path".
    const std::string script = std::string("window.dispatchEvent(new CustomEvent(\"vantry-download\",{detail:{") + field + ":" +
                               json_string(value) + "}}))";
    // The event is fired without waiting for its result.
    webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

void on_download_failed(WebKitDownload* download, GError* error, gpointer) {
    std::fprintf(stderr, "%s: download failed: %s\n", shell_name.data(), error->message);
    // This marker lets the "finished" signal that follows a failure skip its path report.
    g_object_set_data(G_OBJECT(download), "vantry-failed", GINT_TO_POINTER(1));
    tell_page_of_download(download, "error", error->message);
}

void on_download_finished(WebKitDownload* download, gpointer) {
    const char* destination = webkit_download_get_destination(download);
    OBSERVE("download-finished %s\n", destination);
    // "finished" follows "failed" too.
    if (g_object_get_data(G_OBJECT(download), "vantry-failed")) return;
    gchar* path = destination ? g_filename_from_uri(destination, nullptr, nullptr) : nullptr;
    // A path is reported only when the file is actually there.
    if (path && g_file_test(path, G_FILE_TEST_EXISTS)) {
        gchar* shown = g_filename_display_name(path);
        tell_page_of_download(download, "path", shown);
        g_free(shown);
    }
    g_free(path);
}

// Handlers are attached to each download when it starts, with no user data.
void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
    g_signal_connect(download, "failed", G_CALLBACK(on_download_failed), nullptr);
    g_signal_connect(download, "finished", G_CALLBACK(on_download_finished), nullptr);
}

void on_window_destroyed(GtkWidget*, gpointer data) {
    auto* shell = static_cast<Shell*>(data);
    // When the last counted window is destroyed, the main loop ends and run exits the process.
    if (--shell->open_windows == 0) gtk_main_quit();
}

void set_window_icon(GtkWindow* window, const AppOptions& app) {
    // The icon is set only when the pixel buffer exactly fits the size: 32x32 needs 4096 bytes.
    // The multiply is done in size_t, and rows are width*4 bytes with no padding.
    const std::size_t expected = std::size_t{app.icon_width} * app.icon_height * 4;
    if (expected == 0 || app.icon_rgba.size() != expected) return;
    // The pixbuf copies the pixels, so the options may go away afterwards.
    GBytes* bytes = g_bytes_new(app.icon_rgba.data(), app.icon_rgba.size());
    GdkPixbuf* icon = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(app.icon_width),
                                                static_cast<int>(app.icon_height), static_cast<int>(app.icon_width * 4));
    g_bytes_unref(bytes);
    gtk_window_set_icon(window, icon);
    g_object_unref(icon);
}

std::optional<Error> create_window(Shell& shell, const WindowOptions& options) {
    // The Window goes into shell.windows before any GTK object exists, so it stays owned even when
    // this function returns an error partway.
    auto owned = std::make_unique<Window>(shell, options);
    Window& w = *owned;
    shell.windows.push_back(std::move(owned));

    w.window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_title(w.window, options.title.c_str());
    gtk_window_set_default_size(w.window, static_cast<int>(options.width), static_cast<int>(options.height));
    gtk_window_set_resizable(w.window, options.resizable);
    gtk_window_set_decorated(w.window, options.decorations);
    gtk_window_set_deletable(w.window, options.closable);
    gtk_window_set_keep_above(w.window, options.always_on_top);
    if (options.center) gtk_window_set_position(w.window, GTK_WIN_POS_CENTER);
    set_window_icon(w.window, shell.launch.options);
    GdkGeometry geometry{};
    int hints = 0;
    // Min hints are set when either bound is given, and a missing bound counts as 0. For max
    // hints, a missing bound counts as G_MAXINT.
    if (options.min_width || options.min_height) {
        geometry.min_width = static_cast<int>(options.min_width.value_or(0));
        geometry.min_height = static_cast<int>(options.min_height.value_or(0));
        hints |= GDK_HINT_MIN_SIZE;
    }
    if (options.max_width || options.max_height) {
        geometry.max_width = options.max_width ? static_cast<int>(*options.max_width) : G_MAXINT;
        geometry.max_height = options.max_height ? static_cast<int>(*options.max_height) : G_MAXINT;
        hints |= GDK_HINT_MAX_SIZE;
    }
    if (hints) gtk_window_set_geometry_hints(w.window, nullptr, &geometry, static_cast<GdkWindowHints>(hints));

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    // The detail "bridge" must equal bridge_handler, which is registered just after.
    g_signal_connect(content, "script-message-with-reply-received::bridge", G_CALLBACK(on_bridge_message), &w);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, bridge_handler, nullptr);
    const std::string allow = std::string(app_origin) + "/*";
    const char* allow_list[] = {allow.c_str(), nullptr};
    WebKitUserScript* script =
        webkit_user_script_new(bridge_script(shell.key, bridge_handler).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
    script = webkit_user_script_new(write_counter_script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);

    // All windows share the Shell's context, and with it the website storage and the scheme
    // handler. The view keeps the content manager, so this reference is dropped.
    GtkWidget* view =
        GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", shell.context, "user-content-manager", content, nullptr));
    g_object_unref(content);
    // On failure, the Window and its GTK window stay in shell.windows, and run stops with this
    // error.
    if (!view) return Error{"cannot create the web view"};
    w.view = WEBKIT_WEB_VIEW(view);
#ifdef VANTRY_SHELL_OBSERVED
    // Test builds also pass the page's console on, so a script failure shows in the test's output.
    webkit_settings_set_enable_write_console_messages_to_stdout(webkit_web_view_get_settings(w.view), TRUE);
#endif
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &w);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), &w);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), &w);
    g_signal_connect(view, "notify::title", G_CALLBACK(on_title_changed), &w);

    gtk_container_add(GTK_CONTAINER(w.window), view);
    g_signal_connect(w.window, "delete-event", G_CALLBACK(on_delete_event), &w);
    // This destroy handler pairs with the increment just below, so every counted window is
    // uncounted once.
    g_signal_connect(w.window, "destroy", G_CALLBACK(on_window_destroyed), &shell);
    ++shell.open_windows;

    webkit_web_view_load_uri(w.view, start_address(options.url).c_str());
    if (options.maximized) gtk_window_maximize(w.window);
    if (options.fullscreen) gtk_window_fullscreen(w.window);
    // With focus off, the window does not take keyboard focus when shown.
    gtk_window_set_accept_focus(w.window, options.focus);
    if (options.visible) {
        gtk_widget_show_all(GTK_WIDGET(w.window));
        if (options.focus) gtk_window_present(w.window);
    }
    // Focus goes to the view, so keys reach the page.
    gtk_widget_grab_focus(view);
    return std::nullopt;
}

} // namespace

namespace {
// A real folder (not a link) of this user, made here with mode 0700 if missing; the `closed` bits are
// taken from one that has them, so a folder that is merely too open is tightened. Another user's folder
// is refused: they may have made it first to read what is kept in it.
bool own_folder(const std::filesystem::path& dir, mode_t closed) {
    // Missing folders are made with mode 0700. Existing ones keep their mode. O_NOFOLLOW refuses a
    // symlink as the last part. Checks and chmod go through the same descriptor, so they apply to
    // the folder that was opened. For example, 0755 with closed=077 becomes 0700, and 0775 with
    // closed=022 becomes 0755.
    if (g_mkdir_with_parents(dir.c_str(), 0700) != 0) return false;
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid();
    const mode_t mode = st.st_mode & 07777;
    if (ok && (mode & closed) != 0) ok = fchmod(fd, (mode & ~closed) | 0700) == 0;
    close(fd);
    return ok;
}

// The web view's storage (it holds the sign-in tokens) has a folder of its own inside the data folder,
// closed to everyone else; the data folder is shared with the local backend, whose cluster owner must
// still pass through it, so only others' write access is taken from it.
std::optional<std::filesystem::path> storage_folder(const std::filesystem::path& data_dir) {
    // Web storage lives in <data>/window, which must be closed to group and others.
    if (!own_folder(data_dir, 022)) return std::nullopt;
    auto dir = data_dir / "window";
    if (!own_folder(dir, 077)) return std::nullopt;
    return dir;
}
} // namespace

// Steps run in this order: the GSettings choice before GTK starts, the web context and scheme, the
// setup hook, the asset setup, then the windows. The Shell is on the heap because its address is
// the scheme handler's data. After gtk_main, this function never returns.
std::optional<Error> run(Launch launch) {
    keep_settings_in_memory_without_bus();
    if (!gtk_init_check(nullptr, nullptr)) return Error{"cannot open a display (is DISPLAY set?)"};

    auto shell = std::make_unique<Shell>();
    shell->launch = std::move(launch);
    const AppOptions& options = shell->launch.options;
    App app(options);

    // Storage holds the sign-in tokens: on disk only in folders of this user's own, else in memory.
    const auto data_dir = app.data_dir();
    const auto cache_dir = app.cache_dir();
    WebKitWebsiteDataManager* data = nullptr;
    std::optional<std::filesystem::path> storage_dir;
    // Both folders must resolve before anything is kept on disk.
    if (!data_dir || !cache_dir) {
        std::fprintf(stderr, "%s: neither XDG_DATA_HOME nor HOME is set; web storage is kept in memory for this run only\n",
                     shell_name.data());
    } else if (!(storage_dir = storage_folder(*data_dir)) || !own_folder(*cache_dir, 077)) {
        std::fprintf(
            stderr,
            "%s: %s or %s cannot be made a private folder of this user; web storage is kept in memory for this run only\n",
            shell_name.data(), data_dir->c_str(), cache_dir->c_str());
    } else {
        data = webkit_website_data_manager_new("base-data-directory", storage_dir->c_str(), "base-cache-directory",
                                               cache_dir->c_str(), nullptr);
    }
    // Any case that produced no on-disk manager falls back to memory-only storage.
    if (!data) data = webkit_website_data_manager_new_ephemeral();
    shell->context = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);

    // The scheme is the text of app_origin before its ':'.
    const std::string scheme(app_origin.substr(0, app_origin.find(':')));
    webkit_web_context_register_uri_scheme(shell->context, scheme.c_str(), on_scheme_request, shell.get(), nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(shell->context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
    g_signal_connect(shell->context, "download-started", G_CALLBACK(on_download_started), nullptr);

    if (shell->launch.setup) {
        // A setup failure returns before any window is made, and no asset setup runs.
        if (auto failure = shell->launch.setup(app)) return Error{"setup failed: " + *failure};
    }
    options.assets->setup();

    for (const auto& window : options.windows) {
        // Windows marked not to be created are skipped. The first one that fails stops the run
        // with its error.
        if (!window.create) continue;
        if (auto error = create_window(*shell, window)) return error;
    }
    if (shell->open_windows == 0) return Error{"no window to open"};

    gtk_main();
    // The last window has closed: the shell ends the process itself.
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(0);
}

} // namespace vantry::shell::backend

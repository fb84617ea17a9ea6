#include "mail/mailbox.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "core/log.h"
#include "mail/mailer.h"
#include "http/errors.h"
#include "http/host_check.h"
#include "http/url.h"

namespace vantry::mail {

namespace {
std::string lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string utc_time(long long seconds) {
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &tm);
    return text;
}

nlohmann::json to_json(std::uint64_t id, long long sent_at, const Mail& m) {
    return {{"id", id},       {"to", m.to},     {"subject", m.subject}, {"text", m.text},
            {"html", m.html}, {"link", m.link}, {"code", m.code},       {"sent_at", sent_at}};
}

// Writes text to path with owner-only rights; appends unless told to replace.
bool write_private(const std::string& path, const std::string& text, bool replace) {
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (replace ? O_TRUNC : O_APPEND);
    int fd = ::open(path.c_str(), flags, 0600);
    if (fd < 0) return false;
    std::size_t done = 0;
    while (done < text.size()) {
        auto n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return done == text.size();
}
} // namespace

Mailbox::Mailbox(std::size_t capacity, std::string file) : capacity_(capacity), file_(std::move(file)) {
    if (!file_.empty()) load();
}

void Mailbox::load() {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(file_).parent_path(), ec);
    std::ifstream in(file_);
    std::string line;
    while (std::getline(in, line)) {
        ++lines_;
        auto j = nlohmann::json::parse(line, nullptr, false);
        if (!j.is_object()) continue; // a line cut short by a crash
        Stored m;
        m.id = j.value("id", std::uint64_t{0});
        m.sent_at = j.value("sent_at", 0LL);
        m.mail.to = j.value("to", "");
        m.mail.subject = j.value("subject", "");
        m.mail.text = j.value("text", "");
        m.mail.html = j.value("html", "");
        m.mail.link = j.value("link", "");
        m.mail.code = j.value("code", "");
        next_id_ = std::max(next_id_, m.id + 1);
        messages_.push_front(std::move(m));
        if (messages_.size() > capacity_) messages_.pop_back();
    }
}

void Mailbox::append(const Stored& m) {
    if (file_.empty()) return;
    bool ok;
    if (++lines_ > 2 * capacity_) {
        std::string all;
        for (auto it = messages_.rbegin(); it != messages_.rend(); ++it)
            all += to_json(it->id, it->sent_at, it->mail).dump() + "\n";
        ok = write_private(file_, all, true);
        lines_ = messages_.size();
    } else {
        ok = write_private(file_, to_json(m.id, m.sent_at, m.mail).dump() + "\n", false);
    }
    if (!ok) core::log("vantry-server", "cannot keep mail in ", file_);
}

bool is_loopback(const std::string& a) { return a == "::1" || a.rfind("127.", 0) == 0; }

bool Mailbox::send(const Mail& mail) {
    auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    std::lock_guard lock(mutex_);
    messages_.push_front({next_id_++, now, mail});
    while (messages_.size() > capacity_) messages_.pop_back();
    append(messages_.front());
    return true;
}

http::Response Mailbox::handle(const http::Request& req) const {
    // Both ends on this machine: a page whose name was pointed here must not read the mail either
    // (a request without Host never gets past the router).
    if (!is_loopback(req.remote_address) || (req.header("host") && !http::names_loopback_host(req)))
        return http::json_error(404, "not_found", "No such endpoint");
    if (req.method != "GET" && req.method != "HEAD") return http::json_error(405, "method_not_allowed", "Use GET");
    std::string want = lower(http::query_param(req.query, "email").value_or(""));
    std::lock_guard lock(mutex_);
    if (req.path == "/messages") {
        nlohmann::json list = nlohmann::json::array();
        for (const auto& m : messages_) {
            if (!want.empty() && lower(m.mail.to) != want) continue;
            list.push_back(to_json(m.id, m.sent_at, m.mail));
        }
        return http::json_reply(200, list.dump());
    }
    if (req.path != "" && req.path != "/") return http::json_error(404, "not_found", "No such endpoint");
    std::string page = "<!doctype html><html><head><meta charset=\"utf-8\"><title>Vantry mailbox</title>"
                       "<style>body{font-family:sans-serif;max-width:720px;margin:2em auto;padding:0 1em}"
                       "article{border:1px solid #ccc;border-radius:6px;padding:1em;margin:1em 0}"
                       "pre{white-space:pre-wrap}</style></head><body><h1>Mailbox</h1>"
                       "<p>Mail the local server would have sent. Newest first.</p>";
    if (messages_.empty()) page += "<p>No mail yet.</p>";
    for (const auto& m : messages_) {
        page += "<article><div><b>Sent:</b> <time>" + utc_time(m.sent_at) + "</time></div><div><b>To:</b> " +
                html_escape(m.mail.to) + "</div><div><b>Subject:</b> " + html_escape(m.mail.subject) + "</div>";
        if (!m.mail.link.empty()) page += "<p><a href=\"" + html_escape(m.mail.link) + "\">Open the sign-in link</a></p>";
        page += "<pre>" + html_escape(m.mail.text) + "</pre></article>";
    }
    page += "</body></html>";
    http::Response r;
    r.status = 200;
    r.headers.emplace_back("Content-Type", "text/html; charset=utf-8");
    r.headers.emplace_back("Cache-Control", "no-store");
    r.headers.emplace_back("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'");
    r.body = page;
    return r;
}

} // namespace vantry::mail

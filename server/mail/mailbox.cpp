#include "mail/mailbox.h"

#include <nlohmann/json.hpp>

#include <chrono>

#include "http/errors.h"
#include "http/url.h"

namespace vantry::mail {

namespace {
std::string html_escape(const std::string& s) {
    std::string o;
    for (char c : s) {
        switch (c) {
            case '&': o += "&amp;"; break;
            case '<': o += "&lt;"; break;
            case '>': o += "&gt;"; break;
            case '"': o += "&quot;"; break;
            case '\'': o += "&#39;"; break;
            default: o += c;
        }
    }
    return o;
}
std::string lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}
} // namespace

bool is_loopback(const std::string& a) { return a == "::1" || a.rfind("127.", 0) == 0; }

bool Mailbox::send(const Mail& mail) {
    auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    std::lock_guard lock(mutex_);
    messages_.push_front({next_id_++, now, mail});
    while (messages_.size() > capacity_) messages_.pop_back();
    return true;
}

http::Response Mailbox::handle(const http::Request& req) const {
    if (!is_loopback(req.remote_address)) return http::json_error(404, "not_found", "No such endpoint");
    if (req.method != "GET" && req.method != "HEAD") return http::json_error(405, "method_not_allowed", "Use GET");
    std::string want = lower(http::query_param(req.query, "email").value_or(""));
    std::lock_guard lock(mutex_);
    if (req.path == "/messages") {
        nlohmann::json list = nlohmann::json::array();
        for (const auto& m : messages_) {
            if (!want.empty() && lower(m.mail.to) != want) continue;
            list.push_back({{"id", m.id}, {"to", m.mail.to}, {"subject", m.mail.subject}, {"text", m.mail.text},
                            {"html", m.mail.html}, {"link", m.mail.link}, {"code", m.mail.code}, {"sent_at", m.sent_at}});
        }
        return http::json_reply(200, list.dump());
    }
    if (req.path != "" && req.path != "/") return http::json_error(404, "not_found", "No such endpoint");
    std::string page =
        "<!doctype html><html><head><meta charset=\"utf-8\"><title>Vantry mailbox</title>"
        "<style>body{font-family:sans-serif;max-width:720px;margin:2em auto;padding:0 1em}"
        "article{border:1px solid #ccc;border-radius:6px;padding:1em;margin:1em 0}"
        "pre{white-space:pre-wrap}</style></head><body><h1>Mailbox</h1>"
        "<p>Mail the local server would have sent. Newest first.</p>";
    if (messages_.empty()) page += "<p>No mail yet.</p>";
    for (const auto& m : messages_) {
        page += "<article><div><b>To:</b> " + html_escape(m.mail.to) + "</div><div><b>Subject:</b> " +
                html_escape(m.mail.subject) + "</div>";
        if (!m.mail.link.empty())
            page += "<p><a href=\"" + html_escape(m.mail.link) + "\">Open the sign-in link</a></p>";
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

#include "mail/mailer.h"

#include <curl/curl.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <mutex>

#include "core/base64url.h"
#include "core/log.h"

namespace vantry::mail {

namespace {

std::string address_of(const std::string& from) {
    auto lt = from.find('<'), gt = from.find('>');
    if (lt != std::string::npos && gt != std::string::npos && gt > lt) return from.substr(lt + 1, gt - lt - 1);
    return from;
}

bool header_safe(const std::string& s) { return s.find_first_of("\r\n") == std::string::npos; }

struct Upload {
    std::string data;
    std::size_t pos = 0;
};

std::size_t read_cb(char* buf, std::size_t size, std::size_t n, void* user) {
    auto* u = static_cast<Upload*>(user);
    std::size_t len = std::min(size * n, u->data.size() - u->pos);
    std::memcpy(buf, u->data.data() + u->pos, len);
    u->pos += len;
    return len;
}

class SmtpMailer : public Mailer {
public:
    explicit SmtpMailer(SmtpOptions o) : o_(std::move(o)) {
        static std::once_flag once;
        std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    }

    bool send(const Mail& mail) override {
        if (!header_safe(mail.to) || !header_safe(mail.subject)) return false;
        char date[64];
        std::time_t t = std::time(nullptr);
        std::tm tm{};
        gmtime_r(&t, &tm);
        std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S +0000", &tm);
        Upload up{render_mime(mail, o_.from, date)};
        CURL* curl = curl_easy_init();
        if (!curl) return false;
        curl_slist* rcpt = curl_slist_append(nullptr, ("<" + mail.to + ">").c_str());
        std::string from = "<" + address_of(o_.from) + ">";
        curl_easy_setopt(curl, CURLOPT_URL, o_.url.c_str());
        if (!o_.user.empty()) {
            curl_easy_setopt(curl, CURLOPT_USERNAME, o_.user.c_str());
            curl_easy_setopt(curl, CURLOPT_PASSWORD, o_.password.c_str());
        }
        curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
        if (!o_.ca_file.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, o_.ca_file.c_str());
        curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.c_str());
        curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpt);
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, read_cb);
        curl_easy_setopt(curl, CURLOPT_READDATA, &up);
        curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(curl, CURLOPT_TIMEOUT, 20L);
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        CURLcode rc = curl_easy_perform(curl);
        if (rc != CURLE_OK) core::log("vantry-server", "mail delivery failed: ", curl_easy_strerror(rc));
        curl_slist_free_all(rcpt);
        curl_easy_cleanup(curl);
        return rc == CURLE_OK;
    }

private:
    SmtpOptions o_;
};

} // namespace

std::string crlf_lines(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 32 + 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += "\r\n";
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else if (text[i] == '\n') {
            out += "\r\n";
        } else {
            out += text[i];
        }
    }
    if (out.size() < 2 || out.compare(out.size() - 2, 2, "\r\n") != 0) out += "\r\n";
    return out;
}

std::string header_text(const std::string& text) {
    bool plain = text.find("=?") == std::string::npos;
    for (unsigned char c : text)
        if (c < 0x20 || c > 0x7e) plain = false;
    if (plain) return text;
    // RFC 2047 encoded words of at most 39 bytes each (a line of at most 76 characters), never
    // splitting a UTF-8 sequence, folded onto lines of their own.
    std::string out;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = std::min(text.size(), start + 39);
        while (end < text.size() && end > start + 1 && (static_cast<unsigned char>(text[end]) & 0xc0) == 0x80) --end;
        std::string chunk = text.substr(start, end - start);
        std::string encoded(4 * ((chunk.size() + 2) / 3), '\0');
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()), reinterpret_cast<const unsigned char*>(chunk.data()),
                        static_cast<int>(chunk.size()));
        if (!out.empty()) out += "\r\n ";
        out += "=?UTF-8?B?" + encoded + "?=";
        start = end;
    }
    return out;
}

std::string render_mime(const Mail& mail, const std::string& from, const std::string& date) {
    std::string boundary = "vantry-" + core::random_token(12);
    std::string m;
    m += "Date: " + date + "\r\n";
    m += "From: " + from + "\r\n";
    m += "To: <" + mail.to + ">\r\n";
    m += "Subject: " + header_text(mail.subject) + "\r\n";
    m += "MIME-Version: 1.0\r\n";
    m += "Content-Type: multipart/alternative; boundary=\"" + boundary + "\"\r\n\r\n";
    // Every line ending becomes CRLF, so no lone CR or LF reaches the SMTP server, where one could end
    // the data early. Dots are not stuffed here: the transfer library does that to what it sends.
    auto part = [&](const char* type, const std::string& body) {
        m += "--" + boundary + "\r\nContent-Type: " + type + "; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n";
        m += crlf_lines(body);
    };
    part("text/plain", mail.text);
    if (!mail.html.empty()) part("text/html", mail.html);
    m += "--" + boundary + "--\r\n";
    return m;
}

std::unique_ptr<Mailer> make_smtp_mailer(SmtpOptions options) { return std::make_unique<SmtpMailer>(std::move(options)); }

std::string html_escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

} // namespace vantry::mail

#pragma once
// Outgoing mail: SMTP when configured, else the local mailbox.
#include <memory>
#include <string>

namespace vantry::mail {

struct Mail {
    std::string to;
    std::string subject;
    std::string text;
    std::string html;
    // What a test or the mailbox page needs without parsing the text.
    std::string link;
    std::string code;
};

class Mailer {
public:
    virtual ~Mailer() = default;
    // False when the mail could not be handed on; the caller reports that as a failure.
    virtual bool send(const Mail& mail) = 0;
};

struct SmtpOptions {
    std::string url; // smtp://host:587 (STARTTLS required) or smtps://host:465
    std::string user;
    std::string password;
    std::string from;    // "Name <address>" or "address"
    std::string ca_file; // certificates to trust instead of the system's (a private mail server)
};

std::unique_ptr<Mailer> make_smtp_mailer(SmtpOptions options);

// The MIME text of a mail (exposed for tests).
std::string render_mime(const Mail& mail, const std::string& from, const std::string& date_rfc2822);

// The text with every line ending (CRLF, lone CR, lone LF) made CRLF, ending in one.
std::string crlf_lines(const std::string& text);
// A header value as it may stand in a header: printable ASCII as it is, anything else as RFC 2047
// encoded words (UTF-8, base64) on folded lines. The value must hold no line break.
std::string header_text(const std::string& text);
// The text as it may stand in HTML: & < > " ' as character references.
std::string html_escape(const std::string& text);

} // namespace vantry::mail

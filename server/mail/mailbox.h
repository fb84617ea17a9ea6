#pragma once
// The local mailbox: when no SMTP server is configured, mail is kept here and shown on loopback only,
// as a page for a person and as JSON for tests.
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

#include "http/message.h"
#include "mail/mailer.h"

namespace vantry::mail {

// With a file, mail is appended to it (one JSON object a line, readable by the owner only) and read
// back at start, so a restart loses none of it; without one it lives in memory.
class Mailbox : public Mailer {
public:
    explicit Mailbox(std::size_t capacity = 500, std::string file = "");
    bool send(const Mail& mail) override;

    // Mounted at /mailbox: "/" the page, "/messages[?email=]" JSON, newest first.
    http::Response handle(const http::Request& request) const;

private:
    struct Stored {
        std::uint64_t id;
        long long sent_at;
        Mail mail;
    };
    void load();
    void append(const Stored& m); // with mutex_ held
    mutable std::mutex mutex_;
    std::deque<Stored> messages_;
    std::uint64_t next_id_ = 1;
    std::size_t capacity_;
    std::string file_;
    std::size_t lines_ = 0; // in the file, to rewrite it once it holds far more than is kept
};

bool is_loopback(const std::string& address);

} // namespace vantry::mail

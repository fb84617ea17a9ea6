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

class Mailbox : public Mailer {
public:
    explicit Mailbox(std::size_t capacity = 500) : capacity_(capacity) {}
    bool send(const Mail& mail) override;

    // Mounted at /mailbox: "/" the page, "/messages[?email=]" JSON, newest first.
    http::Response handle(const http::Request& request) const;

private:
    struct Stored {
        std::uint64_t id;
        long long sent_at;
        Mail mail;
    };
    mutable std::mutex mutex_;
    std::deque<Stored> messages_;
    std::uint64_t next_id_ = 1;
    std::size_t capacity_;
};

bool is_loopback(const std::string& address);

} // namespace vantry::mail

#include "notify/module.h"

#include <iostream>
#include <memory>

#include "notify/mail_drainer.h"
#include "notify/repeater.h"

namespace vantry::notify {

namespace {

// Says a failure once, and again only when it changes or after it cleared.
class Reporter {
public:
    explicit Reporter(std::string what) : what_(std::move(what)) {}
    void operator()(const std::string& error) {
        if (error == last_) return;
        last_ = error;
        if (!error.empty()) std::cerr << what_ << ": " << error << '\n';
    }

private:
    std::string what_;
    std::string last_;
};

} // namespace

void mount(Services& services) {
    auto& pool = services.pool;
    auto& mailer = services.mailer;
    std::vector<std::shared_ptr<Repeater>> jobs;

    using std::chrono::milliseconds;
    using std::chrono::seconds;
    auto mail_report = std::make_shared<Reporter>("mail outbox");
    jobs.push_back(std::make_shared<Repeater>("mail outbox", [&pool, &mailer, mail_report]() -> milliseconds {
        auto r = drain_mail(pool, mailer);
        (*mail_report)(r.error.empty() && r.failed ? "a mail could not be handed on" : r.error);
        // A failed mail is free to be claimed again at once; a minute's pause keeps a mail server
        // that is down from using up its attempts within seconds.
        if (r.failed) return seconds(60);
        return r.error.empty() && r.claimed > 0 ? milliseconds(0) : seconds(1);
    }));

    for (auto& job : jobs) job->start();
    services.on_stop([jobs] {
        for (auto& job : jobs) job->stop();
    });
}

} // namespace vantry::notify

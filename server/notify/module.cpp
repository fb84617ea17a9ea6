#include "db/pool.h"
#include "notify/module.h"

#include <memory>

#include "core/base64url.h"
#include "core/log.h"
#include "notify/mail_drainer.h"
#include "notify/push_sender.h"
#include "notify/repeater.h"
#include "notify/schedule.h"

namespace vantry::notify {

namespace {

// Says a failure once, and again only when it changes or after it cleared.
class Reporter {
public:
    explicit Reporter(std::string what) : what_(std::move(what)) {}
    void operator()(const std::string& error) {
        if (error == last_) return;
        last_ = error;
        if (!error.empty()) core::log(what_, error);
    }

private:
    std::string what_;
    std::string last_;
};

// The push settings, or nullopt when push is off (no key). A key pair that does not match stops the
// start: pushes signed with it would all be refused. The keys themselves are never printed.
std::optional<PushSettings> push_settings(const config::Settings& s) {
    if (s.vapid_private_key.empty() && s.vapid_public_key.empty()) return std::nullopt;
    auto priv = core::base64url_decode(s.vapid_private_key);
    auto pair = priv ? ec_key_from_private(*priv) : std::nullopt;
    if (!pair) throw std::runtime_error("VANTRY_VAPID_PRIVATE_KEY is not a base64url P-256 private key");
    if (core::base64url_encode(pair->public_key) != s.vapid_public_key)
        throw std::runtime_error("VANTRY_VAPID_PUBLIC_KEY does not belong to VANTRY_VAPID_PRIVATE_KEY");
    if (s.vapid_subject.rfind("mailto:", 0) != 0 && s.vapid_subject.rfind("https://", 0) != 0)
        throw std::runtime_error("VANTRY_VAPID_SUBJECT must be a mailto: or https: address");
    PushSettings p;
    p.vapid = *pair;
    p.subject = s.vapid_subject;
    p.allow_private = s.push_allow_private;
    p.ca_file = s.push_ca_file;
    return p;
}

} // namespace

void mount(Services& services) {
    auto& pool = services.pool;
    // How many notices one person's actions may give another per hour, kept by the database.
    const auto limit = std::to_string(services.settings.notices_per_hour);
    db::run_as_worker(pool, "select app_private.set_notices_per_hour($1::integer)", {limit}, "storing VANTRY_NOTICES_PER_HOUR");
    auto& mailer = services.mailer;
    std::vector<std::shared_ptr<Repeater>> jobs;

    using std::chrono::milliseconds;
    using std::chrono::seconds;
    auto mail_report = std::make_shared<Reporter>("mail outbox");
    jobs.push_back(std::make_shared<Repeater>("mail outbox", [&pool, &mailer, mail_report]() -> milliseconds {
        auto r = drain_mail(pool, mailer);
        (*mail_report)(r.error.empty() && r.failed ? "a mail could not be handed on" : r.error);
        // A failed mail waits for its claim to lapse; a mail server that refused one likely refuses
        // the next, so the others wait a minute too.
        if (r.failed) return seconds(60);
        return r.error.empty() && r.claimed > 0 ? milliseconds(0) : seconds(1);
    }));

    if (auto push = push_settings(services.settings)) {
        auto settings = std::make_shared<PushSettings>(*push);
        auto report = std::make_shared<Reporter>("web push");
        jobs.push_back(std::make_shared<Repeater>("web push", [&pool, settings, report]() -> milliseconds {
            auto r = send_pushes(pool, *settings, [&settings](const PushRequest& q) { return post_push(q, *settings); });
            (*report)(r.error);
            return r.error.empty() && r.claimed > 0 ? milliseconds(0) : seconds(1);
        }));
    } else {
        core::log("vantry-server", "web push is off (no VANTRY_VAPID_PRIVATE_KEY)");
    }

    auto schedule_report = std::make_shared<Reporter>("notification schedule");
    jobs.push_back(std::make_shared<Repeater>("notification schedule", [&pool, schedule_report]() -> milliseconds {
        std::string error;
        run_schedule(pool, std::chrono::system_clock::now(), &error);
        (*schedule_report)(error);
        return seconds(30);
    }));

    for (auto& job : jobs) job->start();
    services.on_stop([jobs] {
        for (auto& job : jobs) job->stop();
    });
}

} // namespace vantry::notify

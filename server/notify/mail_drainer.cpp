#include "db/pool.h"
#include "notify/mail_drainer.h"

#include <vector>

namespace vantry::notify {

DrainResult drain_mail(db::Pool& pool, mail::Mailer& mailer, int limit) {
    struct Row {
        std::string id;
        mail::Mail mail;
    };
    std::vector<Row> rows;
    DrainResult out;
    auto claimed = db::run_as_worker(pool, [&](PGconn* c) {
        auto r = db::exec(c, "select id::text, to_address, subject, body, html, link from app_private.claim_mail($1::int)",
                          {std::to_string(limit)});
        if (!r.ok()) {
            out.error = "claim failed: " + r.error();
            return false;
        }
        for (int i = 0; i < r.rows(); ++i) {
            Row row{r.get(i, 0), {}};
            row.mail.to = r.get(i, 1);
            row.mail.subject = r.get(i, 2);
            row.mail.text = r.get(i, 3);
            row.mail.html = r.get(i, 4);
            row.mail.link = r.get(i, 5);
            rows.push_back(std::move(row));
        }
        return true;
    });
    if (!claimed || !*claimed) {
        if (out.error.empty()) out.error = "no database connection";
        return out;
    }
    out.claimed = static_cast<int>(rows.size());
    // The claim is committed before sending: a slow SMTP server holds no row lock or connection.
    for (const auto& row : rows) {
        bool sent = false;
        try {
            sent = mailer.send(row.mail);
        } catch (const std::exception&) { sent = false; }
        if (sent)
            ++out.sent;
        else
            ++out.failed;
        std::optional<std::string> error;
        if (!sent) error = "the mail could not be handed on";
        auto finished = db::run_as_worker(pool, [&](PGconn* c) {
            auto r = db::exec(c, "select app_private.finish_mail($1::bigint, $2)", {row.id, error});
            if (!r.ok() && out.error.empty()) out.error = "recording the outcome failed: " + r.error();
            return r.ok();
        });
        if ((!finished || !*finished) && out.error.empty()) out.error = "recording the outcome failed";
    }
    return out;
}

} // namespace vantry::notify

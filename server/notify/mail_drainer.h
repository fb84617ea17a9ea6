#pragma once
// Drains app_private.mail_outbox through the server's mailer (SMTP, or the local mailbox). Rows are
// claimed with skip locked and a claim lasts five minutes, so several server processes never send
// one row twice while each is alive; a failed send releases the claim for a later attempt.
#include "db/pool.h"
#include "mail/mailer.h"

namespace vantry::notify {

struct DrainResult {
    int claimed = 0;
    int sent = 0;
    int failed = 0;
    std::string error; // the first database failure, empty when none
};

// Claims up to limit rows, sends each, records each outcome.
DrainResult drain_mail(db::Pool& pool, mail::Mailer& mailer, int limit = 20);

} // namespace vantry::notify

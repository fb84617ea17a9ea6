#pragma once
// The front end's notices after an event ("a message was sent", "a ticket was filed"): the
// notification or mail was already made with the event, in its own transaction, so a notice sends
// nothing. It only checks its typed fields and that the caller is the actor of the named row, then
// answers {"ok":true}; a repeated or forged notice changes nothing.
#include <string>
#include <vector>

#include "api/api.h"
#include "db/pool.h"

namespace vantry::api {

struct NoticeField {
    std::string name;
    std::vector<std::string> allowed; // empty: a row id (uuid); else one of these texts
    bool any_text = false;            // any text at all
    bool checked = true;              // handed to the check
};

struct NoticeCheck {
    std::vector<NoticeField> fields;
    // Run as the caller; $1… are the checked fields in order; true when the caller is the row's actor.
    std::string sql;
    std::string not_found = "No such row of yours";
};

Route notice_route(db::Pool& pool, NoticeCheck check);

} // namespace vantry::api

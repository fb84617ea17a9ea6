#pragma once
// Limits on how often something may happen, counted in the database (app_private.rate_counts), so
// every instance on one database counts the same hits: at most `max_hits` of one kind per key (a
// client's address, or one key for the whole server) in any `window_s` seconds. A refused try
// counts nothing. Call these on a connection outside a transaction: a hit holds its key's row only
// for its own statement.
#include <libpq-fe.h>

#include <string>

namespace vantry::db {

struct RateLimit {
    std::string kind; // what is counted, e.g. "otp per client"
    int window_s = 60;
    int max_hits = 0;
};

struct RateVerdict {
    bool reached = false; // false: the database could not be asked (the caller answers 503)
    bool allowed = false;
    int retry_after_s = 0; // when refused: about when a hit may be taken again
};

RateVerdict take_rate(PGconn* c, const RateLimit& limit, const std::string& key);

// Returns a hit taken in the current window, for work that then did not happen.
void give_back_rate(PGconn* c, const RateLimit& limit, const std::string& key);

} // namespace vantry::db

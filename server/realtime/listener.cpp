/*
 * Runs one background thread that keeps a database connection listening on two notification
 * channels and passes what arrives to the hub: change ids to dispatch, ended session ids to
 * end_session. On each connect it first catches up: the first connection only records the current
 * highest change id, and later ones dispatch every id written since. While connected it polls the
 * socket every 200 ms and also drives the hub's renewals and pruning. On any failure it drops the
 * connection, waits, and starts over until stop.
 */
#include <poll.h>

#include <optional>
#include <set>
#include <vector>

#include "core/log.h"
#include "db/connection.h"
#include "realtime/realtime.h"

namespace vantry::realtime {

Listener::Listener(std::string conninfo, Hub& hub, ListenerSettings settings)
    : conninfo_(std::move(conninfo)), hub_(hub), settings_(settings) {}

Listener::~Listener() { stop(); }

// Blocks until the thread has finished its first connection attempt, successful or not.
void Listener::start() {
    if (thread_.joinable()) return;
    stop_ = false;
    ready_ = false;
    thread_ = std::thread([this] { run(); });
    std::unique_lock lock(ready_mutex_);
    ready_cv_.wait(lock, [this] { return ready_; });
}

void Listener::stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
}

void Listener::run() {
    auto signal_ready = [this] {
        std::lock_guard lock(ready_mutex_);
        ready_ = true;
        ready_cv_.notify_all();
    };
    // Sleeps in 50 ms slices so stop does not have to wait out a whole reconnect delay.
    auto pause = [this](std::chrono::milliseconds total) {
        for (auto waited = std::chrono::milliseconds(0); waited < total && !stop_; waited += std::chrono::milliseconds(50))
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    };
    std::int64_t last_id = -1; // -1: not connected yet, start with changes made from now on
    // Ids already dispatched by a catch-up query, so their notices are skipped if they arrive
    // later.
    std::set<std::int64_t> caught_up;
    auto last_prune = std::chrono::steady_clock::now();
    auto last_renew = std::chrono::steady_clock::time_point{};
    std::optional<std::chrono::steady_clock::time_point> lost_at; // when the last connection broke

    while (!stop_) {
        db::Connection owned = db::connect(conninfo_);
        PGconn* conn = owned.get();
        auto query = [&](const char* sql) {
            PGresult* r = PQexec(conn, sql);
            bool good = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
            return std::pair{good, r};
        };
        bool good = PQstatus(conn) == CONNECTION_OK;
        if (good) {
            auto [listened, r] = query("listen vantry_realtime; listen vantry_session_ended");
            PQclear(r);
            good = listened;
        }
        // Sessions that ended while nobody listened are found by asking.
        if (good) hub_.recheck_sessions();
        if (good) {
            // After a reconnect, send what was written meanwhile; notices of those may follow too.
            std::string sql = last_id < 0 ? "select coalesce(max(id), 0) from realtime.changes"
                                          : "select id from realtime.changes where id > " + std::to_string(last_id) +
                                                " order by id limit 100000";
            auto [read, r] = query(sql.c_str());
            if (read) {
                if (last_id < 0) {
                    // For example, a max id of 42 sets last_id to 42, and a later catch-up asks
                    // only for ids above 42. Nothing is dispatched on this first pass.
                    last_id = PQntuples(r) ? std::stoll(PQgetvalue(r, 0, 0)) : 0;
                } else {
                    for (int i = 0; i < PQntuples(r); ++i) {
                        std::int64_t id = std::stoll(PQgetvalue(r, i, 0));
                        hub_.dispatch(id);
                        caught_up.insert(id);
                        last_id = std::max(last_id, id);
                    }
                }
            }
            PQclear(r);
        }
        // Away for longer than another instance may keep changes: some may be gone from the log.
        if (good && lost_at && std::chrono::steady_clock::now() - *lost_at > settings_.keep / 2)
            hub_.reread_all("The change feed was interrupted: read the rows again");
        if (good) lost_at.reset();
        // Signalled after a failure too, so start never hangs on a database that cannot be
        // reached.
        signal_ready();
        if (!good) {
            if (!lost_at) lost_at = std::chrono::steady_clock::now();
            core::log("realtime", "listener cannot connect: ", PQerrorMessage(conn));
            owned.reset();
            pause(settings_.reconnect_delay);
            continue;
        }
        while (!stop_) {
            pollfd p{PQsocket(conn), POLLIN, 0};
            int n = ::poll(&p, 1, 200);
            // EINTR only repeats the loop; any other poll error, or a failed read, ends this
            // connection and leads to a reconnect.
            if (n < 0 && errno != EINTR) break;
            if (n > 0 && !PQconsumeInput(conn)) break;
            // Changes that arrived together are handed over together, so the hub can pass over those
            // of tables nobody listens to without loading them one by one.
            std::vector<std::int64_t> arrived;
            while (PGnotify* note = PQnotifies(conn)) {
                if (std::string_view(note->relname) == "vantry_session_ended") {
                    std::string session_id = note->extra;
                    PQfreemem(note);
                    hub_.end_session(session_id);
                    continue;
                }
                char* end = nullptr;
                std::int64_t id = std::strtoll(note->extra, &end, 10);
                // Only a whole, positive decimal id is accepted; "17x" or "0" is dropped.
                bool valid = end && *end == '\0' && id > 0;
                PQfreemem(note);
                if (!valid || caught_up.erase(id)) continue;
                arrived.push_back(id);
                last_id = std::max(last_id, id);
            }
            hub_.dispatch_all(arrived);
            if (PQstatus(conn) != CONNECTION_OK) break;
            // Cleared all at once when it grows past 10000 ids, which keeps its size bounded.
            if (caught_up.size() > 10000) caught_up.clear();
            auto now = std::chrono::steady_clock::now();
            // A failed record is tried again at most once a second.
            if (now - last_renew >= settings_.renew_every ||
                (now - last_renew >= std::chrono::seconds(1) && hub_.renewal_due())) {
                last_renew = now;
                hub_.renew_listening();
            }
            if (now - last_prune >= settings_.prune_every) {
                last_prune = now;
                hub_.prune(settings_.keep);
            }
        }
        owned.reset();
        // Leaving the inner loop for any reason also counts as a loss, so the next connection can
        // decide whether everything must be reread.
        lost_at = std::chrono::steady_clock::now();
        if (!stop_) pause(settings_.reconnect_delay);
    }
}

} // namespace vantry::realtime

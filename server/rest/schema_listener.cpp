/*
 * Runs the listening thread. start() launches run() and waits in 5 ms steps until the first
 * connection attempt has finished, and stop() sets the flag and joins. run() reconnects after each
 * failure or lost connection with a one-second pause, drains notifications after every poll, and
 * calls the reload callback once per drained batch, catching its exceptions so the thread keeps
 * running.
 */
#include "rest/schema_listener.h"

#include <libpq-fe.h>
#include <poll.h>

#include <cerrno>
#include <chrono>
#include <exception>

#include "core/log.h"
#include "db/connection.h"

namespace vantry::rest {

SchemaListener::SchemaListener(std::string conninfo, std::function<void()> reload)
    : conninfo_(std::move(conninfo)), reload_(std::move(reload)) {}

SchemaListener::~SchemaListener() { stop(); }

void SchemaListener::start() {
    // A second start() while the thread runs does nothing.
    if (thread_.joinable()) return;
    stop_ = false;
    ready_ = false;
    thread_ = std::thread([this] { run(); });
    while (!ready_ && !stop_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

void SchemaListener::stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
}

void SchemaListener::run() {
    auto reload = [this] {
        try {
            reload_();
        } catch (const std::exception& e) {
            // The cache read before stays in use until the next announcement or reconnect.
            core::log("rest", "reading the schema again failed: ", e.what());
        }
    };
    auto pause = [this](std::chrono::milliseconds total) {
        // Sleeping in 50 ms steps lets stop() end a pause within about one step.
        for (auto waited = std::chrono::milliseconds(0); waited < total && !stop_; waited += std::chrono::milliseconds(50))
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    };
    bool listened_before = false;
    while (!stop_) {
        db::Connection owned = db::connect(conninfo_);
        PGconn* conn = owned.get();
        bool good = PQstatus(conn) == CONNECTION_OK;
        if (good) {
            PGresult* r = PQexec(conn, "listen vantry_schema");
            good = PQresultStatus(r) == PGRES_COMMAND_OK;
            PQclear(r);
        }
        // Set even when connecting failed, so start() does not wait forever.
        ready_ = true;
        if (!good) {
            core::log("rest", "the schema listener cannot connect: ", PQerrorMessage(conn));
            owned.reset();
            pause(std::chrono::milliseconds(1000));
            continue;
        }
        // Skipped on the first connection; on later ones it covers announcements lost while
        // disconnected.
        if (listened_before) reload();
        listened_before = true;
        while (!stop_) {
            pollfd p{PQsocket(conn), POLLIN, 0};
            // The 200 ms timeout bounds how long a stop request can go unseen.
            int n = ::poll(&p, 1, 200);
            if (n < 0 && errno != EINTR) break;
            if (n > 0 && !PQconsumeInput(conn)) break;
            bool announced = false;
            // Every pending notification is freed, and however many there were, they cause one
            // reload.
            while (PGnotify* note = PQnotifies(conn)) {
                announced = true;
                PQfreemem(note);
            }
            if (announced) reload();
            if (PQstatus(conn) != CONNECTION_OK) break;
        }
        owned.reset();
        if (!stop_) pause(std::chrono::milliseconds(1000));
    }
}

} // namespace vantry::rest

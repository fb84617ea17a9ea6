// vantry-server [serve|migrate|anon-key] [--settings FILE]
//   serve     (default) migrate when VANTRY_ADMIN_DB_URL is set, then answer HTTP on VANTRY_HOST:VANTRY_PORT
//   migrate   apply server/sql migrations with VANTRY_ADMIN_DB_URL and set the authenticator password
//   anon-key  print the anonymous key that belongs to VANTRY_JWT_SECRET
#include <csignal>
#include <cstring>
#include <iostream>
#include <map>
#include <string>

#include <malloc.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>

#include "app.h"
#include "core/jwt.h"
#include "config/settings.h"
#include "core/log.h"

int main(int argc, char** argv) {
    std::string command = "serve";
    std::map<std::string, std::string> overrides;
    for (int a = 1; a < argc; ++a) {
        std::string arg = argv[a];
        if (arg == "--settings" && a + 1 < argc) {
            overrides["VANTRY_SETTINGS_FILE"] = argv[++a];
        } else if (arg == "serve" || arg == "migrate" || arg == "anon-key") {
            command = arg;
        } else {
            std::cerr << "usage: vantry-server [serve|migrate|anon-key] [--settings FILE]\n";
            return 2;
        }
    }
    try {
        auto settings = vantry::config::load(overrides);
        if (command == "anon-key") {
            if (settings.jwt_secret.size() < 32)
                throw std::runtime_error("VANTRY_JWT_SECRET must be set to at least 32 characters");
            std::cout << vantry::core::make_anon_key(settings.jwt_secret) << '\n';
            return 0;
        }
        if (command == "migrate") {
            vantry::run_migrations(settings, true);
            return 0;
        }
        // Replies of tens of kilobytes are built and freed on every request. By default the allocator
        // hands such memory back to the system after each one and the next request faults it in again,
        // which under load cost more than the request's own work; keep it instead.
        mallopt(M_TRIM_THRESHOLD, 256 << 20);
        mallopt(M_MMAP_THRESHOLD, 32 << 20);
        // Every request hands off to PostgreSQL and back, and its answer arrives in pieces: a thread of
        // ours woken by a piece would by default preempt the backend still writing the rest, on every
        // piece. As batch threads they wait for a free processor instead, and read several pieces at a
        // time. Threads started from here inherit it.
        sched_param batch{};
        sched_setscheduler(0, SCHED_BATCH, &batch); // refused only by unusual policies; then as before
        // Each connection is a descriptor; the usual soft limit of 1024 would let a few hundred idle
        // clients exhaust it. The hard limit is what the system allows this process.
        rlimit files{};
        if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
            files.rlim_cur = files.rlim_max;
            setrlimit(RLIMIT_NOFILE, &files);
        }
        // Signals are taken by this thread only; every other thread starts with them blocked.
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGINT);
        sigaddset(&set, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &set, nullptr);
        std::signal(SIGPIPE, SIG_IGN);

        vantry::App app(settings);
        app.start();
        vantry::core::log("vantry-server", "listening on http://", settings.host, ':', app.port());
        int sig = 0;
        sigwait(&set, &sig);
        vantry::core::log("vantry-server", "stopping");
        app.stop();
        app.wait();
        return 0;
    } catch (const std::exception& e) {
        vantry::core::log("vantry-server", e.what());
        return 1;
    }
}

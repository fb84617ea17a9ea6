/*
 * Builds and runs the whole server from its settings. App::Impl owns every long-lived piece, and
 * its constructor wires the verifier, pool and authenticator from the settings. start() runs
 * migrations when an admin URL is set and checks the pool. It then installs the host gate, chooses
 * SMTP or the in-process mailbox, lets every module mount routes and register shutdown hooks
 * through one Services bundle, and opens the transport last. stop() halts the transport first and
 * then runs the hooks newest first; the destructor calls stop().
 */
#include "app.h"

#include <algorithm>
#include <mutex>
#include <thread>
#include <vector>
#include <stdexcept>

#include <sys/resource.h>

#include "core/jwt.h"
#include "core/log.h"
#include "db/connection.h"
#include "db/migrate.h"
#include "http/errors.h"
#include "http/host_check.h"
#include "http/transport.h"
#include "mail/mailbox.h"
#include "modules.h"
#include "services.h"

namespace vantry {

// Throws at once without an admin URL. The authenticator password is set only after the
// migrations, on the same admin connection. Names of applied migrations are logged when verbose,
// or whenever any were applied.
void run_migrations(const config::Settings& s, bool verbose) {
    if (s.admin_db_url.empty()) throw std::runtime_error("VANTRY_ADMIN_DB_URL is not set");
    db::Connection admin(db::connect_or_throw(s.admin_db_url));
    auto report = db::migrate(admin.get(), s.sql_dir);
    if (!s.db_password.empty()) db::set_authenticator_password(admin.get(), s.db_password);
    if (verbose || !report.applied.empty())
        for (const auto& n : report.applied) core::log("vantry-server", "applied migration ", n);
}

namespace {

// Client connections fit under the open-files limit with room left for what else the process opens:
// database connections, the feed's own connections, files being read or written, and some spare so a
// refusal can still be accepted and answered.
std::size_t client_connection_cap(const config::Settings& s) {
    rlimit files{};
    // An unreadable or unlimited open-files limit leaves the configured maximum unchanged.
    if (getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur == RLIM_INFINITY) return s.max_connections;
    auto limit = static_cast<std::size_t>(files.rlim_cur);
    std::size_t reserve = 128 + static_cast<std::size_t>(s.db_pool_size + s.feed_check_connections + s.workers);
    // When the limit is no more than twice the reserve, half of it goes to clients. Example: limit
    // 1024, pool 10, feed 4, workers 8 gives a reserve of 150 and room for 874; a limit of 256
    // gives room for 128.
    std::size_t room = limit > 2 * reserve ? limit - reserve : limit / 2;
    if (room < s.max_connections)
        core::log("vantry-server", "at most ", room, " client connections under the open-files limit of ", limit);
    return std::min(s.max_connections, room);
}

} // namespace

// Members are built in declaration order, and the initialisers rely on it: settings first, because
// every other member reads from it, then the verifier and pool before the authenticator that takes
// both.
struct App::Impl {
    config::Settings settings;
    core::TokenVerifier verifier;
    db::Pool pool;
    core::Authenticator authenticator;
    std::unique_ptr<mail::Mailer> smtp;
    mail::Mailbox mailbox;
    http::Router router;
    http::Cors cors;
    http::StaticFiles files;
    std::unique_ptr<http::Transport> transport;
    std::vector<std::function<void()>> stop_hooks; // modules' shutdown work, run newest first
    std::string anon_key;

    // The mailbox is given a file only when no SMTP URL is set.
    explicit Impl(config::Settings s)
        : settings(std::move(s)), verifier(settings.jwt_secret),
          pool(db::PoolOptions{settings.db_url, settings.db_password, settings.db_pool_size, settings.statement_timeout_ms,
                               std::chrono::milliseconds(5000), settings.db_connections_per_caller}),
          authenticator(verifier, pool, settings.trusted_proxies),
          mailbox(500, settings.smtp_url.empty() ? settings.mailbox_file : std::string()), cors(settings.allowed_origins),
          files(settings.static_dir), anon_key(core::make_anon_key(settings.jwt_secret)) {}

    // With no SMTP mailer, mail goes to the in-process mailbox, which start() also serves at
    // /mailbox.
    mail::Mailer& mailer() { return smtp ? *smtp : static_cast<mail::Mailer&>(mailbox); }
};

App::App(config::Settings settings) : impl_(std::make_unique<Impl>(std::move(settings))) {
    auto& s = impl_->settings;
    // These checks run once Impl is built, so a short secret or a missing database URL throws
    // before start() can be called.
    if (s.jwt_secret.size() < 32) throw std::runtime_error("VANTRY_JWT_SECRET must be set to at least 32 characters");
    if (s.db_url.empty()) throw std::runtime_error("VANTRY_DB_URL is not set");
}

App::~App() { stop(); }

void App::start() {
    auto& i = *impl_;
    auto& s = i.settings;
    if (!s.admin_db_url.empty()) run_migrations(s, false);
    i.pool.check();

    // Only names this server is known by: a page on another name that resolves here (DNS rebinding)
    // gets no answer from any route or socket.
    i.router.set_gate(
        [check = http::HostCheck(s.public_url, s.allowed_hosts)](const http::Request& r) -> std::optional<http::Turned> {
            if (check.allowed(r)) return std::nullopt;
            return http::Turned{421, "host_not_allowed", "This server does not answer for that host name"};
        });
    // The SMTP mailer must exist before Services is built, because mailer() is resolved once there
    // and modules keep that reference.
    if (!s.smtp_url.empty())
        i.smtp = mail::make_smtp_mailer({s.smtp_url, s.smtp_user, s.smtp_password, s.mail_from, s.smtp_ca_file});
    // The mailbox is reachable over HTTP only when mail is not really sent.
    if (!i.smtp) i.router.mount("/mailbox", [&i](const http::Request& r) { return i.mailbox.handle(r); });

    // Modules register shutdown work through this callback; stop() runs it in reverse order of
    // registration.
    Services services{s, i.pool, i.verifier, i.authenticator, i.mailer(), i.router, [&i](std::function<void()> hook) {
                          i.stop_hooks.push_back(std::move(hook));
                      }};
    for (const auto& module : modules()) module.mount(services);

    http::TransportOptions t;
    t.host = s.host;
    t.port = s.port;
    t.workers = s.workers;
    // Loops wait for quick reads without blocking, so more loops than processors would only add
    // thread switches.
    t.io_threads = std::min(s.workers, static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
    t.max_body_bytes = s.max_body_bytes;
    t.socket_backlog_bytes = s.socket_backlog_bytes;
    t.header_timeout_s = s.header_timeout_s;
    t.body_stall_timeout_s = s.body_stall_timeout_s;
    t.write_stall_timeout_s = s.write_stall_timeout_s;
    t.max_connections = client_connection_cap(s);
    t.max_connections_per_client = s.max_connections_per_client;
    t.trusted_proxies = s.trusted_proxies;
    i.transport = std::make_unique<http::Transport>(t, i.router, i.cors, i.files);
    i.transport->start();
}

// 0 until start() has created the transport.
unsigned short App::port() const { return impl_->transport ? impl_->transport->port() : 0; }
void App::wait() {
    if (impl_->transport) impl_->transport->wait();
}
void App::stop() {
    if (impl_->transport) impl_->transport->stop();
    // Moving the hooks out means a second stop(), such as the destructor's after an explicit call,
    // runs none of them again; clear() leaves the vector empty whatever state the move left it in.
    auto hooks = std::move(impl_->stop_hooks);
    impl_->stop_hooks.clear();
    for (auto it = hooks.rbegin(); it != hooks.rend(); ++it) (*it)();
}
const std::string& App::anon_key() const { return impl_->anon_key; }

} // namespace vantry

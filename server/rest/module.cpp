#include "rest/module.h"

#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>

#include "http/errors.h"
#include "rest/rest.h"

namespace vantry::rest {

namespace {

class Module {
public:
    explicit Module(Services& services) : pool_(services.pool), authenticator_(services.authenticator) {}

    void reload_schema() {
        auto lease = pool_.acquire();
        if (!lease) throw std::runtime_error("cannot reach the database to read the schema");
        auto fresh = load_schema(lease.get());
        std::lock_guard lock(mutex_);
        schema_ = std::move(fresh);
        pool_.forget_statements();
    }

    // A table read is one pipelined round trip: on a free connection it is answered on the loop.
    std::optional<http::Response> handle_quickly(const http::Request& r) {
        if (!is_table_read(r)) return std::nullopt;
        auto lease = pool_.try_acquire();
        if (!lease) return std::nullopt;
        return answer(r, std::move(lease));
    }

    http::Response handle_request(const http::Request& r) { return answer(r, db::Lease{}); }

private:
    // lease: a connection for a table read, or none to take one from the pool.
    http::Response answer(const http::Request& r, db::Lease lease) {
        // The session is confirmed by the transaction's set-up, in the same round trip.
        auto who = authenticator_.from_request(r, {.confirm_session = false});
        if (who.refused()) return http::json_error(401, "PGRST301", who.refusal.message);
        auto sc = current_schema();
        if (!sc) return http::json_error(503, "PGRST002", "The schema cache is not loaded");
        if (is_table_read(r)) {
            auto prepared = prepare(*sc, r, Options{});
            if (auto* reply = std::get_if<http::Response>(&prepared)) return std::move(*reply);
            auto p = std::get<std::shared_ptr<const Prepared>>(std::move(prepared));
            auto reply = [&](const auth::Principal& caller, const PGresult* result, PGconn* conn) {
                Context context;
                context.anonymous = caller.anonymous();
                context.assurance_ok = caller.assurance_ok;
                return respond(conn, *p, result, context);
            };
            if (lease) return db::run_read_in_request_tx(std::move(lease), who, statement_sql(*p), statement_params(*p), reply);
            return db::run_read_in_request_tx(pool_, who, statement_sql(*p), statement_params(*p), reply);
        }
        return db::run_in_request_tx(pool_, who, [&](db::RequestTx& tx) {
            Context context;
            context.anonymous = tx.caller.anonymous();
            context.assurance_ok = tx.caller.assurance_ok;
            context.exec = [&tx](const std::string& sql, const std::vector<const char*>& params) {
                return tx.statements.exec(tx.conn, sql, params);
            };
            return handle(tx.conn, *sc, r, Options{}, context);
        });
    }

    std::shared_ptr<const SchemaCache> current_schema() {
        std::lock_guard lock(mutex_);
        return schema_;
    }

    db::Pool& pool_;
    const auth::Authenticator& authenticator_;
    std::mutex mutex_;
    std::shared_ptr<const SchemaCache> schema_;
};

} // namespace

void mount(Services& services) {
    auto module = std::make_shared<Module>(services);
    module->reload_schema();
    http::RouteOptions options;
    options.quick = [module](const http::Request& r) { return module->handle_quickly(r); };
    services.router.mount("/rest/v1", [module](const http::Request& r) { return module->handle_request(r); }, options);
}

} // namespace vantry::rest

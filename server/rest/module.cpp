#include "rest/module.h"

#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <variant>
#include <vector>

#include "db/pool.h"
#include "http/errors.h"
#include "rest/rest.h"
#include "rest/schema_listener.h"

namespace vantry::rest {

namespace {

class Module {
public:
    explicit Module(Services& services) : pool_(services.pool), authenticator_(services.authenticator) {
        options_.max_reply_bytes = services.settings.rest_max_reply_bytes;
    }

    void reload_schema() {
        auto lease = pool_.acquire();
        if (!lease) throw std::runtime_error("cannot reach the database to read the schema");
        auto fresh = load_schema(lease.get());
        std::lock_guard lock(mutex_);
        schema_ = std::move(fresh);
        pool_.forget_statements();
    }

    // A table read is one pipelined round trip: on a free connection the loop waits for it.
    bool handle_quickly(const http::Request& r, const boost::asio::any_io_executor& loop, http::QuickReply reply) {
        if (!is_table_read(r)) return false;
        auto read = prepare_read(r);
        if (auto* early = std::get_if<http::Response>(&read)) {
            reply(std::move(*early));
            return true;
        }
        auto& ready = std::get<Read>(read);
        // Within the caller's share only: past it, the workers keep its line or refuse it.
        auto lease = pool_.try_acquire(ready.caller.caller_key());
        if (!lease) return false;
        db::start_read_in_request_tx(loop, std::move(lease), std::move(ready.caller), statement_sql(*ready.plan),
                                     statement_params(*ready.plan), responder(ready), std::move(reply));
        return true;
    }

    http::Response handle_request(const http::Request& r) {
        if (is_table_read(r)) {
            auto read = prepare_read(r);
            if (auto* early = std::get_if<http::Response>(&read)) return std::move(*early);
            auto& ready = std::get<Read>(read);
            return db::run_read_in_request_tx(pool_, ready.caller, statement_sql(*ready.plan), statement_params(*ready.plan),
                                              responder(ready));
        }
        auto asked = start_of(r);
        if (auto* early = std::get_if<http::Response>(&asked)) return std::move(*early);
        const Start& start = std::get<Start>(asked);
        // GET and HEAD of a procedure must not write, whatever the procedure does.
        auto access = r.method == "GET" || r.method == "HEAD" ? db::Access::read_only : db::Access::read_write;
        return db::run_in_request_tx(pool_, start.caller, access, [&](db::RequestTx& tx) {
            Context context;
            context.anonymous = tx.caller.anonymous();
            context.assurance_ok = tx.caller.assurance_ok;
            context.exec = [&tx](const std::string& sql, const std::vector<const char*>& params) {
                return tx.statements.exec(tx.conn, sql, params);
            };
            return handle(tx.conn, *start.schema, r, options_, context);
        });
    }

private:
    // What a request starts from: its caller and the schema to plan on.
    struct Start {
        core::Principal caller;
        std::shared_ptr<const SchemaCache> schema;
    };

    // A table read ready to run: its caller, the schema it was planned on, and the plan.
    struct Read : Start {
        std::shared_ptr<const Prepared> plan;
    };

    // The caller of a request, or the reply that refuses it. The session is confirmed by the
    // transaction's set-up, in the same round trip.
    std::variant<http::Response, Start> start_of(const http::Request& r) {
        auto who = authenticator_.from_request(r, {.confirm_session = false});
        if (who.refused()) return http::json_error(401, "PGRST301", who.refusal.message);
        auto sc = current_schema();
        if (!sc) return http::json_error(503, "PGRST002", "The schema cache is not loaded");
        return Start{std::move(who), std::move(sc)};
    }

    // The read a request asks for, or the reply that refuses it.
    std::variant<http::Response, Read> prepare_read(const http::Request& r) {
        auto asked = start_of(r);
        if (auto* early = std::get_if<http::Response>(&asked)) return std::move(*early);
        Start& start = std::get<Start>(asked);
        auto prepared = prepare(*start.schema, r, options_);
        if (auto* reply = std::get_if<http::Response>(&prepared)) return std::move(*reply);
        return Read{std::move(start), std::get<std::shared_ptr<const Prepared>>(std::move(prepared))};
    }

    // Renders a read's result; it keeps the plan and its schema for as long as the read lasts.
    static db::ReadResponder responder(const Read& read) {
        return [plan = read.plan, schema = read.schema](const core::Principal& caller, const PGresult* result, PGconn* conn) {
            Context context;
            context.anonymous = caller.anonymous();
            context.assurance_ok = caller.assurance_ok;
            return respond(conn, *plan, result, context);
        };
    }

    std::shared_ptr<const SchemaCache> current_schema() {
        std::lock_guard lock(mutex_);
        return schema_;
    }

    db::Pool& pool_;
    const core::Authenticator& authenticator_;
    Options options_;
    std::mutex mutex_;
    std::shared_ptr<const SchemaCache> schema_;
};

// How far ahead of the server's clock `apply_changes` believes a change's time, from the setting.
void store_change_time_lead(db::Pool& pool, long lead_ms) {
    db::run_as_worker(pool, "select app_private.set_change_time_lead($1::integer)", {std::to_string(lead_ms)},
                      "storing the change time lead");
}

} // namespace

void mount(Services& services) {
    store_change_time_lead(services.pool, services.settings.change_time_lead_ms);
    auto module = std::make_shared<Module>(services);
    module->reload_schema();
    auto listener =
        std::make_shared<SchemaListener>(db::conninfo_with_password(services.settings.db_url, services.settings.db_password),
                                         [module] { module->reload_schema(); });
    listener->start();
    services.on_stop([listener] { listener->stop(); });
    http::RouteOptions options;
    options.quick = [module](const http::Request& r, const boost::asio::any_io_executor& loop, http::QuickReply reply) {
        return module->handle_quickly(r, loop, std::move(reply));
    };
    services.router.mount(
        "/rest/v1", [module](const http::Request& r) { return module->handle_request(r); }, options);
}

} // namespace vantry::rest

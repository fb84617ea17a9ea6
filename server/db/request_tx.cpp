#include "db/request_tx.h"

#include <poll.h>

#include <boost/asio/posix/stream_descriptor.hpp>

#include <memory>
#include <optional>

#include "core/log.h"
#include "http/errors.h"

namespace vantry::db {

namespace {

const std::string setup_anon = "select true, set_config('request.jwt.claims', $1, true), set_config('role', $2, true)";
const std::string caller_check = "select auth.aal_ok()";
// The check raises for a closed session, so in a pipeline nothing after it runs.
const std::string setup_user = "select auth.require_open_session($1::uuid, $2::uuid), "
                               "set_config('request.jwt.claims', $3, true), set_config('role', $4, true)";
const char* const session_ended_state = "VS401";

struct Step {
    const std::string& sql;
    std::vector<const char*> params;
};

// The session check (for a user), the claims and the role; claims is who.claims dumped.
Step setup_step(const core::Principal& who, const std::string& claims) {
    if (who.role == "authenticated")
        return {setup_user, {who.session_id.c_str(), who.user_id.c_str(), claims.c_str(), who.role.c_str()}};
    return {setup_anon, {claims.c_str(), who.role.c_str()}};
}

// Why the set-up's result stops the request, or nothing when it may go on.
std::optional<TxFailure> refused_by_setup(const Result& setup) {
    if (setup.ok() && setup.rows() == 1 && setup.get(0, 0) == "t") return std::nullopt;
    if (!setup.res || (!setup.ok() && setup.sqlstate().rfind("08", 0) == 0))
        return TxFailure{503, "database_unavailable", "The database is not reachable"};
    if (!setup.ok() && setup.sqlstate() != session_ended_state)
        core::log("vantry-server", "the request set-up failed: ", setup.error());
    return TxFailure{401, "session_not_found", "The session has ended; sign in again"};
}

// The principal with the caller check's row; nothing (and a log line) when the check itself failed.
std::optional<core::Principal> read_caller(const core::Principal& who, const Result& row) {
    if (!row.ok() || row.rows() != 1) {
        core::log("vantry-server", "the caller check failed: ", row.error());
        return std::nullopt;
    }
    core::Principal seen = who;
    seen.assurance_ok = row.get(0, 0) == "t";
    return seen;
}

const TxFailure caller_busy{429, "too_many_requests",
                            "Too many of your requests are running at once; wait for them, then try again"};

// A leased connection for a request of an accepted role, or the refusal.
std::optional<http::Response> lease_for(Pool& pool, const core::Principal& who, const FailureRenderer& render, Lease& lease) {
    if (who.refused()) return render({401, "bad_jwt", "The token's role is not accepted"});
    AcquireRefusal why = AcquireRefusal::none;
    lease = pool.acquire(who.caller_key(), &why);
    if (lease) return std::nullopt;
    if (why == AcquireRefusal::caller_busy) return render(caller_busy);
    return render({503, "database_unavailable", "The database is not reachable"});
}

// After a failed statement the pipeline's transaction stays open and aborted until this.
void rollback(PGconn* c) { PQclear(PQexec(c, "rollback")); }

const TxFailure internal_failure{500, "internal_error", "The server failed to handle this request"};

const std::string begin_sql = "begin";
const std::string commit_sql = "commit";
const Step begin_step{begin_sql, {}};
const Step commit_step{commit_sql, {}};

// What a pipeline sent: what each of its results answers (-1 a prepare, k statement k, 0 being BEGIN,
// then the steps, then COMMIT), and the statement prepared on the way, if any.
struct Sent {
    bool ok = false;
    std::vector<int> expect;
    std::vector<std::pair<const std::string*, std::string>> preparing;
};

// Queues BEGIN, the steps and (with commit) COMMIT as one pipeline, each statement (BEGIN and COMMIT
// too) as a prepared statement of this connection, and the sync that ends it.
Sent send_pipeline(PGconn* c, StatementCache& cache, const std::vector<Step>& steps, bool commit) {
    Sent out;
    if (PQenterPipelineMode(c) != 1) return out;
    std::size_t count = steps.size() + (commit ? 2 : 1);
    auto statement = [&](std::size_t k) -> const Step& {
        return k == 0 ? begin_step : k <= steps.size() ? steps[k - 1] : commit_step;
    };
    bool sent = true;
    for (std::size_t k = 0; sent && k < count; ++k) {
        const Step& s = statement(k);
        int n = static_cast<int>(s.params.size());
        // A statement new to this connection is prepared in the same pipeline (one at a time); known
        // ones run prepared, and with the cache full they run unnamed.
        if (!cache.find(s.sql) && out.preparing.empty()) {
            if (auto fresh = cache.next_name()) {
                sent = PQsendPrepare(c, fresh->c_str(), s.sql.c_str(), 0, nullptr) == 1;
                out.preparing.emplace_back(&s.sql, *fresh);
                out.expect.push_back(-1);
                sent = sent && PQsendQueryPrepared(c, fresh->c_str(), n, s.params.data(), nullptr, nullptr, 0) == 1;
                out.expect.push_back(static_cast<int>(k));
                continue;
            }
        }
        sent = cache.send(c, s.sql, s.params);
        out.expect.push_back(static_cast<int>(k));
    }
    out.ok = sent && PQpipelineSync(c) == 1;
    return out;
}

// Takes the pipeline's results as far as they have come: true once its sync (or the end of a broken
// connection's results) came. Without wait it stops where libpq would have to wait for more input.
bool take_results(PGconn* c, std::vector<PGresult*>& results, int& empty_in_a_row, bool wait) {
    while (empty_in_a_row < 2) {
        if (!wait && PQisBusy(c)) return false;
        PGresult* r = PQgetResult(c);
        if (!r) {
            ++empty_in_a_row;
            continue;
        }
        empty_in_a_row = 0;
        if (PQresultStatus(r) == PGRES_PIPELINE_SYNC) {
            PQclear(r);
            return true;
        }
        results.push_back(r);
    }
    return true;
}

// Ends the pipeline and hands out one result per step (COMMIT's last), all empty when the transaction
// did not start. Takes the results.
std::vector<Result> pipeline_results(PGconn* c, StatementCache& cache, const Sent& sent, std::vector<PGresult*>& results,
                                     std::size_t steps) {
    std::vector<Result> out;
    for (std::size_t i = 0; i < steps; ++i) out.emplace_back(nullptr);
    PQexitPipelineMode(c); // fails only on a broken connection, which the pool then drops
    bool complete = sent.ok && results.size() == sent.expect.size();
    for (std::size_t r = 0; complete && r < results.size(); ++r)
        if (sent.expect[r] == 0 && PQresultStatus(results[r]) != PGRES_COMMAND_OK) complete = false;
    // A statement the database refused while preparing it (a filter on a column of the wrong type) has
    // only "aborted" for its own result: the prepare's error stands in for it, so it keeps its SQLSTATE.
    PGresult* refused_prepare = nullptr;
    for (std::size_t r = 0; r < results.size(); ++r) {
        if (complete && sent.expect[r] == -1) {
            if (PQresultStatus(results[r]) == PGRES_COMMAND_OK) {
                cache.remember(*sent.preparing[0].first, sent.preparing[0].second);
            } else {
                refused_prepare = results[r];
                continue;
            }
        }
        if (complete && sent.expect[r] > 0 && refused_prepare) {
            PQclear(results[r]);
            results[r] = refused_prepare;
            refused_prepare = nullptr;
        }
        if (complete && sent.expect[r] > 0)
            out[static_cast<std::size_t>(sent.expect[r] - 1)] = Result(results[r]);
        else
            PQclear(results[r]);
    }
    if (refused_prepare) PQclear(refused_prepare);
    results.clear();
    return out;
}

// BEGIN and the steps in one round trip (libpq pipeline), waiting for the answer. Returns one result
// per step, all empty when the transaction did not start. With commit, a COMMIT follows the steps in
// the same pipeline and its result comes last in the list.
std::vector<Result> begin_with(PGconn* c, StatementCache& cache, const std::vector<Step>& steps, bool commit = false) {
    Sent sent = send_pipeline(c, cache, steps, commit);
    std::vector<PGresult*> results;
    int empty_in_a_row = 0;
    if (sent.ok) take_results(c, results, empty_in_a_row, true);
    return pipeline_results(c, cache, sent, results, steps.size() + (commit ? 1 : 0));
}

const std::string read_only_sql = "set transaction read only";

http::Response run(Pool& pool, const core::Principal& who, bool want_caller, Access access,
                   const std::function<http::Response(RequestTx&)>& body, const FailureRenderer& render) {
    Lease lease;
    if (auto refused = lease_for(pool, who, render, lease)) return std::move(*refused);
    PGconn* c = lease.get();

    // Privileges of the whole statement are checked before it runs, as the login role, so the
    // session lookup reads auth.sessions even though the same statement switches the role.
    std::string claims = who.claims.dump();
    std::vector<Step> steps{setup_step(who, claims)};
    if (want_caller) steps.push_back({caller_check, {}});
    // Last in the set-up: a transaction may turn read-only after its first statements, never back.
    if (access == Access::read_only) steps.push_back({read_only_sql, {}});
    std::vector<Result> done_setup = begin_with(c, *lease.statements(), steps);
    if (auto refused = refused_by_setup(done_setup[0])) {
        rollback(c);
        return render(*refused);
    }
    if (access == Access::read_only && !done_setup.back().ok()) {
        core::log("vantry-server", "making the transaction read-only failed: ", done_setup.back().error());
        rollback(c);
        return render(internal_failure);
    }
    RequestTx tx{c, *lease.statements(), who};
    if (want_caller) {
        auto caller = read_caller(who, done_setup[1]);
        if (!caller) {
            rollback(c);
            return render(internal_failure);
        }
        tx.caller = *caller;
    }

    http::Response res;
    try {
        res = body(tx);
    } catch (const std::exception& e) {
        rollback(c);
        core::log("vantry-server", "request failed inside its transaction: ", e.what());
        return render(internal_failure);
    }
    if (res.status >= 400) {
        rollback(c);
        return res;
    }
    Result done = exec(c, "commit");
    if (!done.ok()) {
        rollback(c);
        return render({409, "commit_failed", "The change could not be saved: " + done.error()});
    }
    return res;
}

} // namespace

namespace {

// A read's pipeline: the set-up, the caller check and the statement (values point into params).
std::vector<Step> read_steps(const core::Principal& who, const std::string& claims, const std::string& sql,
                             const std::vector<const char*>& values) {
    std::vector<Step> steps{setup_step(who, claims)};
    steps.push_back({caller_check, {}});
    steps.push_back({sql, values});
    return steps;
}

// The reply to a read from its pipeline's results: set-up, caller check, statement, COMMIT. A
// transaction the pipeline left open and failed is ended by end_failed.
http::Response read_reply(PGconn* c, const core::Principal& who, const std::vector<Result>& done, const ReadResponder& respond,
                          const FailureRenderer& render, const std::function<void(PGconn*)>& end_failed = rollback) {
    const Result& setup = done[0];
    const Result& caller_row = done[1];
    const Result& statement = done[2];
    const Result& committed = done[3];
    if (auto refused = refused_by_setup(setup)) {
        end_failed(c);
        return render(*refused);
    }
    auto caller = read_caller(who, caller_row);
    if (!caller) {
        end_failed(c);
        return render(internal_failure);
    }
    if (!statement.ok()) {
        end_failed(c);
        return respond(*caller, statement.res, c);
    }
    if (!committed.ok()) {
        end_failed(c);
        return render({409, "commit_failed", "The change could not be saved: " + committed.error()});
    }
    try {
        return respond(*caller, statement.res, c);
    } catch (const std::exception& e) {
        core::log("vantry-server", "reading a result failed: ", e.what());
        return render(internal_failure);
    }
}

std::vector<const char*> pointers(const std::vector<std::string>& params) {
    std::vector<const char*> values;
    for (const auto& v : params) values.push_back(v.c_str());
    return values;
}

// One read waiting for its answer on an event loop. The connection's socket is watched by the loop
// only while the read lasts, and never closed by it (libpq owns it).
class LoopRead : public std::enable_shared_from_this<LoopRead> {
public:
    LoopRead(const boost::asio::any_io_executor& loop, Lease lease, core::Principal who, const std::string& sql,
             std::vector<std::string> params, ReadResponder respond, ReadDone done, FailureRenderer render)
        : lease_(std::move(lease)), who_(std::move(who)), claims_(who_.claims.dump()), sql_(sql), params_(std::move(params)),
          respond_(std::move(respond)), done_(std::move(done)), render_(std::move(render)), socket_(loop) {}
    LoopRead(const LoopRead&) = delete;
    LoopRead& operator=(const LoopRead&) = delete;

    ~LoopRead() {
        if (socket_.is_open()) socket_.release();
        for (auto* r : results_) PQclear(r);
    }

    void start() {
        PGconn* c = lease_.get();
        int fd = PQsocket(c);
        if (fd < 0 || PQsetnonblocking(c, 1) != 0) return finish_broken();
        boost::system::error_code ec;
        socket_.assign(fd, ec);
        if (ec) return finish_broken();
        sent_ = send_pipeline(c, *lease_.statements(), read_steps(who_, claims_, sql_, pointers(params_)), true);
        if (!sent_.ok) return finish();
        flush();
    }

private:
    using Wait = boost::asio::posix::descriptor_base::wait_type;

    // Whether the socket is ready now. The loop reports a socket's readiness once per change, and
    // libpq may have left some of what came unread, so every wait looks first.
    bool ready(Wait what) {
        pollfd p{socket_.native_handle(), static_cast<short>(what == Wait::wait_read ? POLLIN : POLLOUT), 0};
        return ::poll(&p, 1, 0) > 0;
    }

    template <class Next>
    void wait(Wait what, Next next) {
        socket_.async_wait(what, [self = shared_from_this(), next](const boost::system::error_code& ec) {
            if (ec) return self->finish_broken();
            next(*self);
        });
    }

    void flush() {
        for (;;) {
            int left = PQflush(lease_.get());
            if (left < 0) return finish_broken();
            if (left == 0) return read();
            if (!ready(Wait::wait_write)) return wait(Wait::wait_write, [](LoopRead& r) { r.flush(); });
        }
    }

    // Reads what has come until the sync (or, rolling back, until the last result); readable: the
    // loop has just said so.
    void read(bool readable = false) {
        PGconn* c = lease_.get();
        for (;; readable = false) {
            if (!readable && !ready(Wait::wait_read)) return wait(Wait::wait_read, [](LoopRead& r) { r.read(true); });
            if (PQconsumeInput(c) != 1) return finish_broken();
            if (rolling_back_) {
                if (rolled_back(c)) return end();
            } else if (take_results(c, results_, empty_in_a_row_, false)) {
                return finish();
            }
        }
    }

    // Whether the rollback's answer is all in; takes it.
    static bool rolled_back(PGconn* c) {
        while (!PQisBusy(c)) {
            PGresult* r = PQgetResult(c);
            if (!r) return true;
            PQclear(r);
        }
        return false;
    }

    // A connection that broke: what libpq still has comes at once, and the pool drops it afterwards.
    void finish_broken() {
        if (rolling_back_) return end();
        PGconn* c = lease_.get();
        PQsetnonblocking(c, 0);
        if (PQpipelineStatus(c) != PQ_PIPELINE_OFF) take_results(c, results_, empty_in_a_row_, true);
        finish();
    }

    // Renders the reply; a transaction left failed is rolled back on the loop too, before the reply.
    void finish() {
        PGconn* c = lease_.get();
        bool failed = false;
        try {
            PQsetnonblocking(c, 0);
            auto done = pipeline_results(c, *lease_.statements(), sent_, results_, 4);
            reply_ = read_reply(c, who_, done, respond_, render_, [&failed](PGconn*) { failed = true; });
        } catch (const std::exception& e) {
            core::log("vantry-server", "a read failed: ", e.what());
            reply_ = render_(internal_failure);
        }
        if (failed && socket_.is_open() && PQstatus(c) == CONNECTION_OK && PQsetnonblocking(c, 1) == 0 &&
            PQsendQuery(c, "rollback") == 1) {
            rolling_back_ = true;
            return flush();
        }
        end();
    }

    // Hands the connection back (the pool rolls back what is still open) and then the reply.
    void end() {
        if (socket_.is_open()) socket_.release();
        PQsetnonblocking(lease_.get(), 0);
        lease_ = Lease{}; // the connection is free before the reply goes out
        auto done = std::move(done_);
        done(std::move(reply_));
    }

    Lease lease_;
    core::Principal who_;
    std::string claims_, sql_;
    std::vector<std::string> params_;
    ReadResponder respond_;
    ReadDone done_;
    FailureRenderer render_;
    boost::asio::posix::stream_descriptor socket_;
    Sent sent_;
    std::vector<PGresult*> results_;
    int empty_in_a_row_ = 0;
    bool rolling_back_ = false;
    http::Response reply_;
};

} // namespace

http::Response run_read_in_request_tx(Pool& pool, const core::Principal& who, const std::string& sql,
                                      const std::vector<std::string>& params, const ReadResponder& respond,
                                      const FailureRenderer& render) {
    Lease lease;
    if (auto refused = lease_for(pool, who, render, lease)) return std::move(*refused);
    PGconn* c = lease.get();
    std::string claims = who.claims.dump();
    auto done = begin_with(c, *lease.statements(), read_steps(who, claims, sql, pointers(params)), true);
    return read_reply(c, who, done, respond, render);
}

void start_read_in_request_tx(const boost::asio::any_io_executor& loop, Lease lease, core::Principal who, const std::string& sql,
                              std::vector<std::string> params, ReadResponder respond, ReadDone done, FailureRenderer render) {
    if (who.refused()) return done(render({401, "bad_jwt", "The token's role is not accepted"}));
    auto read = std::make_shared<LoopRead>(loop, std::move(lease), std::move(who), sql, std::move(params), std::move(respond),
                                           std::move(done), std::move(render));
    read->start();
}

http::Response default_failure(const TxFailure& f) { return http::json_error(f.status, f.code, f.message); }

http::Response run_in_request_tx(Pool& pool, const core::Principal& who, const std::function<http::Response(PGconn*)>& body,
                                 const FailureRenderer& render) {
    return run(
        pool, who, false, Access::read_write, [&](RequestTx& tx) { return body(tx.conn); }, render);
}

http::Response run_in_request_tx(Pool& pool, const core::Principal& who, const std::function<http::Response(RequestTx&)>& body,
                                 const FailureRenderer& render) {
    return run(pool, who, true, Access::read_write, body, render);
}

http::Response run_in_request_tx(Pool& pool, const core::Principal& who, Access access,
                                 const std::function<http::Response(RequestTx&)>& body, const FailureRenderer& render) {
    return run(pool, who, true, access, body, render);
}

} // namespace vantry::db

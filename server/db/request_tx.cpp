#include "db/request_tx.h"

#include <iostream>
#include <optional>

#include "http/errors.h"

namespace vantry::db {

namespace {

const std::string setup_anon = "select true, set_config('request.jwt.claims', $1, true), set_config('role', $2, true)";
const std::string caller_check = "select auth.aal_ok()";
// The check raises for a closed session, so in a pipeline nothing after it runs.
const std::string setup_user =
    "select auth.require_open_session($1::uuid, $2::uuid), "
    "set_config('request.jwt.claims', $3, true), set_config('role', $4, true)";
const char* const session_ended_state = "VS401";

struct Step {
    const std::string& sql;
    std::vector<const char*> params;
};

// The session check (for a user), the claims and the role; claims is who.claims dumped.
Step setup_step(const auth::Identity& who, const std::string& claims) {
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
        std::cerr << "vantry-server: the request set-up failed: " << setup.error() << '\n';
    return TxFailure{401, "session_not_found", "The session has ended; sign in again"};
}

// The principal with the caller check's row; nothing (and a log line) when the check itself failed.
std::optional<auth::Principal> read_caller(const auth::Principal& who, const Result& row) {
    if (!row.ok() || row.rows() != 1) {
        std::cerr << "vantry-server: the caller check failed: " << row.error() << '\n';
        return std::nullopt;
    }
    auth::Principal seen = who;
    seen.assurance_ok = row.get(0, 0) == "t";
    return seen;
}

// A leased connection for a request of an accepted role, or the refusal.
std::optional<http::Response> lease_for(Pool& pool, const auth::Identity& who, const FailureRenderer& render, Lease& lease) {
    if (who.refused())
        return render({401, "bad_jwt", "The token's role is not accepted"});
    lease = pool.acquire();
    if (!lease) return render({503, "database_unavailable", "The database is not reachable"});
    return std::nullopt;
}

// After a failed statement the pipeline's transaction stays open and aborted until this.
void rollback(PGconn* c) { PQclear(PQexec(c, "rollback")); }

const TxFailure internal_failure{500, "internal_error", "The server failed to handle this request"};

const std::string begin_sql = "begin";
const std::string commit_sql = "commit";
const Step begin_step{begin_sql, {}};
const Step commit_step{commit_sql, {}};

// BEGIN and the steps in one round trip (libpq pipeline), each statement (BEGIN and COMMIT too) as a
// prepared statement of this connection. Returns one result per step, all empty when the transaction
// did not start. With commit, a COMMIT follows the steps in the same pipeline and its result comes last
// in the list.
std::vector<Result> begin_with(PGconn* c, StatementCache& cache, const std::vector<Step>& steps, bool commit = false) {
    std::vector<Result> out;
    for (std::size_t i = 0; i < steps.size() + (commit ? 1 : 0); ++i) out.emplace_back(nullptr);
    if (PQenterPipelineMode(c) != 1) return out;
    std::size_t count = steps.size() + (commit ? 2 : 1);
    auto statement = [&](std::size_t k) -> const Step& {
        return k == 0 ? begin_step : k <= steps.size() ? steps[k - 1] : commit_step;
    };
    // What each result answers: -1 a prepare, k statement k (0 is BEGIN, then the steps, then COMMIT).
    std::vector<int> expect;
    std::vector<std::pair<const std::string*, std::string>> preparing;
    bool sent = true;
    for (std::size_t k = 0; sent && k < count; ++k) {
        const Step& s = statement(k);
        int n = static_cast<int>(s.params.size());
        // A statement new to this connection is prepared in the same pipeline (one at a time); known
        // ones run prepared, and with the cache full they run unnamed.
        if (!cache.find(s.sql) && preparing.empty()) {
            if (auto fresh = cache.next_name()) {
                sent = PQsendPrepare(c, fresh->c_str(), s.sql.c_str(), 0, nullptr) == 1;
                preparing.emplace_back(&s.sql, *fresh);
                expect.push_back(-1);
                sent = sent && PQsendQueryPrepared(c, fresh->c_str(), n, s.params.data(), nullptr, nullptr, 0) == 1;
                expect.push_back(static_cast<int>(k));
                continue;
            }
        }
        sent = cache.send(c, s.sql, s.params);
        expect.push_back(static_cast<int>(k));
    }
    sent = sent && PQpipelineSync(c) == 1;
    std::vector<PGresult*> results;
    if (sent) {
        int empty_in_a_row = 0;
        while (empty_in_a_row < 2) {
            PGresult* r = PQgetResult(c);
            if (!r) {
                ++empty_in_a_row;
                continue;
            }
            empty_in_a_row = 0;
            if (PQresultStatus(r) == PGRES_PIPELINE_SYNC) {
                PQclear(r);
                break;
            }
            results.push_back(r);
        }
    }
    PQexitPipelineMode(c); // fails only on a broken connection, which the pool then drops
    bool complete = results.size() == expect.size();
    for (std::size_t r = 0; complete && r < results.size(); ++r)
        if (expect[r] == 0 && PQresultStatus(results[r]) != PGRES_COMMAND_OK) complete = false;
    for (std::size_t r = 0; r < results.size(); ++r) {
        if (complete && expect[r] == -1 && PQresultStatus(results[r]) == PGRES_COMMAND_OK)
            cache.remember(*preparing[0].first, preparing[0].second);
        if (complete && expect[r] > 0) out[static_cast<std::size_t>(expect[r] - 1)] = Result(results[r]);
        else PQclear(results[r]);
    }
    return out;
}

http::Response run(Pool& pool, const auth::Identity& who, bool want_caller,
                   const std::function<http::Response(RequestTx&)>& body, const FailureRenderer& render) {
    Lease lease;
    if (auto refused = lease_for(pool, who, render, lease)) return std::move(*refused);
    PGconn* c = lease.get();

    // Privileges of the whole statement are checked before it runs, as the login role, so the
    // session lookup reads auth.sessions even though the same statement switches the role.
    std::string claims = who.claims.dump();
    std::vector<Step> steps{setup_step(who, claims)};
    if (want_caller) steps.push_back({caller_check, {}});
    std::vector<Result> done_setup = begin_with(c, *lease.statements(), steps);
    if (auto refused = refused_by_setup(done_setup[0])) {
        rollback(c);
        return render(*refused);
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
        std::cerr << "vantry-server: request failed inside its transaction: " << e.what() << '\n';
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

http::Response run_read_in_request_tx(Pool& pool, const auth::Identity& who, const std::string& sql,
                                      const std::vector<std::string>& params, const ReadResponder& respond,
                                      const FailureRenderer& render) {
    Lease lease;
    if (auto refused = lease_for(pool, who, render, lease)) return std::move(*refused);
    return run_read_in_request_tx(std::move(lease), who, sql, params, respond, render);
}

http::Response run_read_in_request_tx(Lease lease, const auth::Identity& who, const std::string& sql,
                                      const std::vector<std::string>& params, const ReadResponder& respond,
                                      const FailureRenderer& render) {
    if (who.refused()) return render({401, "bad_jwt", "The token's role is not accepted"});
    PGconn* c = lease.get();

    std::string claims = who.claims.dump();
    std::vector<const char*> values;
    for (const auto& v : params) values.push_back(v.c_str());
    std::vector<Step> steps{setup_step(who, claims)};
    steps.push_back({caller_check, {}});
    steps.push_back({sql, values});
    std::vector<Result> done = begin_with(c, *lease.statements(), steps, true);
    const Result& setup = done[0];
    const Result& caller_row = done[1];
    const Result& statement = done[2];
    const Result& committed = done[3];
    if (auto refused = refused_by_setup(setup)) {
        rollback(c);
        return render(*refused);
    }
    auto caller = read_caller(who, caller_row);
    if (!caller) {
        rollback(c);
        return render(internal_failure);
    }
    if (!statement.ok()) {
        rollback(c);
        return respond(*caller, statement.res, c);
    }
    if (!committed.ok()) {
        rollback(c);
        return render({409, "commit_failed", "The change could not be saved: " + committed.error()});
    }
    try {
        return respond(*caller, statement.res, c);
    } catch (const std::exception& e) {
        std::cerr << "vantry-server: reading a result failed: " << e.what() << '\n';
        return render(internal_failure);
    }
}

http::Response default_failure(const TxFailure& f) { return http::json_error(f.status, f.code, f.message); }

http::Response run_in_request_tx(Pool& pool, const auth::Identity& who,
                                 const std::function<http::Response(PGconn*)>& body, const FailureRenderer& render) {
    return run(pool, who, false, [&](RequestTx& tx) { return body(tx.conn); }, render);
}

http::Response run_in_request_tx(Pool& pool, const auth::Identity& who,
                                 const std::function<http::Response(RequestTx&)>& body, const FailureRenderer& render) {
    return run(pool, who, true, body, render);
}

} // namespace vantry::db

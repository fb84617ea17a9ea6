#include "db/request_tx.h"

#include <iostream>

#include "http/errors.h"

namespace vantry::db {

namespace {

// BEGIN and the set-up statement in one round trip (libpq pipeline). Returns the set-up statement's
// result, or an empty Result when the transaction did not start.
Result begin_with(PGconn* c, const std::string& sql, const std::vector<std::optional<std::string>>& params) {
    std::vector<const char*> values;
    for (const auto& p : params) values.push_back(p ? p->c_str() : nullptr);
    if (PQenterPipelineMode(c) != 1) return Result(nullptr);
    bool sent = PQsendQueryParams(c, "begin", 0, nullptr, nullptr, nullptr, nullptr, 0) == 1 &&
                PQsendQueryParams(c, sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(), nullptr,
                                  nullptr, 0) == 1 &&
                PQpipelineSync(c) == 1;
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
    bool begun = results.size() == 2 && PQresultStatus(results[0]) == PGRES_COMMAND_OK;
    PGresult* setup = begun ? results[1] : nullptr;
    for (auto* r : results)
        if (r != setup) PQclear(r);
    return Result(setup);
}

} // namespace

http::Response default_failure(const TxFailure& f) { return http::json_error(f.status, f.code, f.message); }

http::Response run_in_request_tx(Pool& pool, const auth::Identity& who,
                                 const std::function<http::Response(PGconn*)>& body, const FailureRenderer& render) {
    if (who.role != "anon" && who.role != "authenticated")
        return render({401, "bad_jwt", "The token's role is not accepted"});
    Lease lease = pool.acquire();
    if (!lease) return render({503, "database_unavailable", "The database is not reachable"});
    PGconn* c = lease.get();
    auto rollback = [&] { PQclear(PQexec(c, "rollback")); };

    // Privileges of the whole statement are checked before it runs, as the login role, so the
    // session lookup reads auth.sessions even though the same statement switches the role.
    Result setup = who.role == "authenticated"
        ? begin_with(c,
               "select exists(select 1 from auth.sessions s where s.id = $1::uuid and s.user_id = $2::uuid "
               "and s.revoked_at is null and (s.not_after is null or s.not_after > now())), "
               "set_config('request.jwt.claims', $3, true), set_config('role', $4, true)",
               {who.session_id, who.user_id, who.claims.dump(), who.role})
        : begin_with(c, "select true, set_config('request.jwt.claims', $1, true), set_config('role', $2, true)",
               {who.claims.dump(), who.role});
    if (!setup.res) {
        rollback();
        return render({503, "database_unavailable", "The database is not reachable"});
    }
    if (!setup.ok() || setup.rows() != 1 || setup.get(0, 0) != "t") {
        rollback();
        if (!setup.ok() && setup.sqlstate().rfind("08", 0) == 0)
            return render({503, "database_unavailable", "The database is not reachable"});
        return render({401, "session_not_found", "The session has ended; sign in again"});
    }

    http::Response res;
    try {
        res = body(c);
    } catch (const std::exception& e) {
        rollback();
        std::cerr << "vantry-server: request failed inside its transaction: " << e.what() << '\n';
        return render({500, "internal_error", "The server failed to handle this request"});
    }
    if (res.status >= 400) {
        rollback();
        return res;
    }
    Result done = exec(c, "commit");
    if (!done.ok()) {
        rollback();
        return render({409, "commit_failed", "The change could not be saved: " + done.error()});
    }
    return res;
}

} // namespace vantry::db

#include "db/request_tx.h"

#include <iostream>

#include "http/errors.h"

namespace vantry::db {

http::Response default_failure(const TxFailure& f) { return http::json_error(f.status, f.code, f.message); }

http::Response run_in_request_tx(Pool& pool, const auth::Identity& who,
                                 const std::function<http::Response(PGconn*)>& body, const FailureRenderer& render) {
    if (who.role != "anon" && who.role != "authenticated")
        return render({401, "bad_jwt", "The token's role is not accepted"});
    Lease lease = pool.acquire();
    if (!lease) return render({503, "database_unavailable", "The database is not reachable"});
    PGconn* c = lease.get();
    auto rollback = [&] { PQclear(PQexec(c, "rollback")); };

    if (!exec(c, "begin").ok()) return render({503, "database_unavailable", "The database is not reachable"});
    // Privileges of the whole statement are checked before it runs, as the login role, so the
    // session lookup reads auth.sessions even though the same statement switches the role.
    Result setup = who.role == "authenticated"
        ? exec(c,
               "select exists(select 1 from auth.sessions s where s.id = $1::uuid and s.user_id = $2::uuid "
               "and s.revoked_at is null and (s.not_after is null or s.not_after > now())), "
               "set_config('request.jwt.claims', $3, true), set_config('role', $4, true)",
               {who.session_id, who.user_id, who.claims.dump(), who.role})
        : exec(c, "select true, set_config('request.jwt.claims', $1, true), set_config('role', $2, true)",
               {who.claims.dump(), who.role});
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

#include <iostream>
#include <set>

#include "db/pool.h"
#include "realtime/realtime.h"

namespace vantry::realtime {
namespace {

using json = nlohmann::json;

using db::exec;
using db::Result;

std::string identifier(PGconn* conn, const std::string& name) {
    char* quoted = PQescapeIdentifier(conn, name.c_str(), name.size());
    if (!quoted) return {};
    std::string out(quoted);
    PQfreemem(quoted);
    return out;
}

bool event_matches(const std::string& binding_event, const std::string& type) {
    if (binding_event == "*") return true;
    if (binding_event.size() != type.size()) return false;
    for (std::size_t i = 0; i < type.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(binding_event[i])) != type[i]) return false;
    return true;
}

// A token that has run out since it was checked no longer counts: the channel falls back to anonymous.
auth::Principal effective(const auth::Principal& caller) {
    auto exp = caller.claims.is_object() ? caller.claims.find("exp") : caller.claims.end();
    if (caller.claims.is_object() && exp != caller.claims.end() && exp->is_number()) {
        auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
        if (exp->get<double>() < static_cast<double>(now)) return auth::Principal::anonymous_caller();
    }
    return caller;
}

} // namespace

Hub::Hub(std::string conninfo) : conninfo_(std::move(conninfo)) {}

Hub::~Hub() {
    if (conn_) PQfinish(conn_);
}

void Hub::attach(const std::shared_ptr<Session>& session) {
    std::lock_guard lock(sessions_mutex_);
    sessions_.push_back(session);
}

bool Hub::ensure_connection() {
    if (conn_ && PQstatus(conn_) == CONNECTION_OK) return true;
    if (conn_) PQfinish(conn_);
    conn_ = PQconnectdb(conninfo_.c_str());
    statements_ = db::StatementCache{};
    if (PQstatus(conn_) != CONNECTION_OK) {
        std::cerr << "realtime: cannot connect for change checks: " << PQerrorMessage(conn_);
        PQfinish(conn_);
        conn_ = nullptr;
        return false;
    }
    exec(conn_, "set client_min_messages = warning");
    return true;
}

json Hub::columns_of(const std::string& schema, const std::string& table) {
    auto key = schema + "." + table;
    auto now = std::chrono::steady_clock::now();
    if (auto it = column_cache_.find(key); it != column_cache_.end() && now - it->second.at < std::chrono::seconds(60))
        return it->second.columns;
    auto r = exec(conn_,
                  "select a.attname, t.typname from pg_attribute a join pg_type t on t.oid = a.atttypid "
                  "where a.attrelid = to_regclass(format('%I.%I', $1::text, $2::text)) and a.attnum > 0 "
                  "and not a.attisdropped order by a.attnum",
                  {schema, table});
    auto columns = json::array();
    if (r.ok())
        for (int i = 0; i < r.rows(); ++i)
            columns.push_back({{"name", r.get(i, 0)}, {"type", r.get(i, 1)}});
    column_cache_[key] = {columns, now};
    return columns;
}

void Hub::dispatch(std::int64_t change_id) {
    std::lock_guard conn_lock(conn_mutex_);
    if (!ensure_connection()) return;
    auto change = exec(conn_,
                       "select schema_name, table_name, type, record::text, old_record::text, "
                       "to_char(commit_timestamp at time zone 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"') "
                       "from realtime.changes where id = $1",
                       {std::to_string(change_id)});
    if (!change.ok() || change.rows() == 0) return;
    const std::string schema = change.get(0, 0);
    const std::string table = change.get(0, 1);
    const std::string type = change.get(0, 2);
    const json record = change.is_null(0, 3) ? json(nullptr) : json::parse(change.get(0, 3), nullptr, false);
    const json old = change.is_null(0, 4) ? json(nullptr) : json::parse(change.get(0, 4), nullptr, false);
    const std::string committed_at = change.get(0, 5);
    const json& row = type == "DELETE" ? old : record;
    if (!row.is_object()) return;

    struct Target {
        std::shared_ptr<Session> session;
        std::string topic, join_ref, identity;
        std::vector<std::int64_t> ids;
    };
    std::vector<Target> targets;
    std::map<std::string, auth::Principal> identities;
    {
        std::lock_guard lock(sessions_mutex_);
        std::vector<std::weak_ptr<Session>> alive;
        for (auto& weak : sessions_) {
            auto session = weak.lock();
            if (!session) continue;
            alive.push_back(weak);
            for (auto& channel : session->channels()) {
                std::vector<std::int64_t> ids;
                for (auto& b : channel.bindings)
                    if (b.schema == schema && (b.table.empty() || b.table == table) && event_matches(b.event, type) &&
                        row_matches(b.conditions, row))
                        ids.push_back(b.id);
                if (ids.empty()) continue;
                auto caller = effective(channel.caller);
                auto key = caller.role + "\n" + caller.claims.dump();
                identities.emplace(key, caller);
                targets.push_back({session, channel.topic, channel.join_ref, key, std::move(ids)});
            }
        }
        sessions_.swap(alive);
    }
    if (targets.empty()) return;

    // Each identity reads the row as it was at this change, through its own row rules.
    std::set<std::string> visible;
    const std::string qualified = identifier(conn_, schema) + "." + identifier(conn_, table);
    if (exec(conn_, "begin").ok()) {
        auto staged = exec(conn_, "select realtime.stage($1)", {std::to_string(change_id)});
        if (staged.ok() && staged.rows() == 1 && std::string(staged.get(0, 0)) == "t" &&
            exec(conn_, "savepoint probe").ok()) {
            const std::string probe = "select 1 from " + qualified + " t where t.id = (jsonb_populate_record(null::" +
                                      qualified + ", $1::jsonb)).id";
            // Grouped by role: the server plans a statement again whenever the role it runs under changes.
            std::vector<std::pair<std::string, auth::Principal>> checks;
            for (const char* role : {"authenticated", "anon"})
                for (auto& [key, caller] : identities)
                    if (caller.role == role) checks.emplace_back(key, caller);
            const std::string id_text = json{{"id", row.contains("id") ? row["id"] : json(nullptr)}}.dump();
            if (!probe_identities(probe, id_text, checks, visible)) {
                std::cerr << "realtime: lost the connection while checking change " << change_id << '\n';
                PQfinish(conn_);
                conn_ = nullptr;
                return;
            }
        } else {
            std::cerr << "realtime: change " << change_id << " of " << schema << "." << table << " could not be checked\n";
        }
        exec(conn_, "rollback");
    }
    if (visible.empty()) return;

    json id_only = nullptr;
    if (type != "INSERT" && old.is_object() && old.contains("id")) id_only = {{"id", old["id"]}};
    json data = {{"schema", schema},
                 {"table", table},
                 {"commit_timestamp", committed_at},
                 {"type", type},
                 {"columns", columns_of(schema, table)},
                 {"record", type == "DELETE" ? json(nullptr) : record},
                 {"old_record", id_only},
                 {"errors", nullptr}};
    // Serialised once: with many subscribers, one dump per frame would cost more than the checks.
    const std::string data_text = data.dump(-1, ' ', false, json::error_handler_t::replace);
    for (auto& t : targets)
        if (visible.count(t.identity)) t.session->push_change(t.topic, t.join_ref, t.ids, data_text);
}

// Runs the probe once per identity, inside the open transaction and after "savepoint probe". The
// checks go out pipelined, a batch per round trip; each is its own sync segment that first rolls
// back to the savepoint, so it starts from the staged row with no role or claims of another, and a
// check that fails counts as "not visible" without touching the others. false: the connection broke.
bool Hub::probe_identities(const std::string& probe, const std::string& id_text,
                           const std::vector<std::pair<std::string, auth::Principal>>& checks, std::set<std::string>& visible) {
    constexpr std::size_t batch = 64;
    // Prepared once per connection: planning the probe each time costs more than running it. With the
    // cache full a statement runs unnamed. Empty: it does not prepare (nobody is sent the change).
    struct Statement {
        std::string sql, name;
    };
    auto statement = [this](const std::string& sql) -> std::optional<Statement> {
        if (const std::string* known = statements_.find(sql)) return Statement{sql, *known};
        auto name = statements_.next_name();
        if (!name) return Statement{sql, ""};
        Result r(PQprepare(conn_, name->c_str(), sql.c_str(), 0, nullptr));
        if (!r.ok()) return std::nullopt;
        statements_.remember(sql, *name);
        return Statement{sql, *name};
    };
    const auto as_caller = statement("select set_config('role', $1, true), set_config('request.jwt.claims', $2, true)");
    const auto probe_statement = statement(probe);
    if (!as_caller || !probe_statement) return PQstatus(conn_) == CONNECTION_OK; // nobody is sent it
    if (!PQenterPipelineMode(conn_)) return false;
    auto send = [this](const Statement& st, const std::vector<std::string>& params) {
        std::vector<const char*> values;
        for (auto& p : params) values.push_back(p.c_str());
        if (!st.name.empty())
            return PQsendQueryPrepared(conn_, st.name.c_str(), static_cast<int>(values.size()), values.data(), nullptr,
                                       nullptr, 0) == 1;
        return PQsendQueryParams(conn_, st.sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(), nullptr,
                                 nullptr, 0) == 1;
    };
    const Statement rollback_to_probe{"rollback to savepoint probe", ""};
    for (std::size_t first = 0; first < checks.size(); first += batch) {
        const std::size_t count = std::min(batch, checks.size() - first);
        for (std::size_t i = first; i < first + count; ++i) {
            const auth::Principal& caller = checks[i].second;
            if (!send(rollback_to_probe, {}) || !send(*as_caller, {caller.role, caller.claims.dump()}) ||
                !send(*probe_statement, {id_text}) || !PQpipelineSync(conn_))
                return false;
        }
        // Per segment: three results, each followed by a null, then the sync.
        for (std::size_t i = first; i < first + count; ++i) {
            int step = 0, nulls = 0;
            bool seen = false;
            while (true) {
                PGresult* r = PQgetResult(conn_);
                if (!r) {
                    if (PQstatus(conn_) != CONNECTION_OK || ++nulls > 3) return false;
                    ++step;
                    continue;
                }
                auto status = PQresultStatus(r);
                if (status == PGRES_PIPELINE_SYNC) {
                    PQclear(r);
                    break;
                }
                if (step == 2 && status == PGRES_TUPLES_OK && PQntuples(r) > 0) seen = true;
                if (status == PGRES_FATAL_ERROR && PQstatus(conn_) != CONNECTION_OK) {
                    PQclear(r);
                    return false;
                }
                PQclear(r);
            }
            if (seen && step == 3) visible.insert(checks[i].first);
        }
    }
    return PQexitPipelineMode(conn_) == 1;
}

std::int64_t Hub::prune(std::chrono::seconds keep) {
    std::lock_guard conn_lock(conn_mutex_);
    if (!ensure_connection()) return 0;
    auto r = exec(conn_, "select realtime.prune(make_interval(secs => $1::double precision))", {std::to_string(keep.count())});
    if (!r.ok() || r.rows() == 0) return 0;
    return std::stoll(r.get(0, 0));
}

} // namespace vantry::realtime

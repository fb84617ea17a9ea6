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

std::vector<std::string> Hub::keys_of(const std::string& schema, const std::string& table) {
    auto key = schema + "." + table;
    auto now = std::chrono::steady_clock::now();
    if (auto it = key_cache_.find(key); it != key_cache_.end() && now - it->second.at < std::chrono::seconds(60))
        return it->second.keys;
    auto r = exec(conn_, "select unnest(realtime.key_columns(to_regclass(format('%I.%I', $1::text, $2::text))))",
                  {schema, table});
    std::vector<std::string> keys;
    if (r.ok())
        for (int i = 0; i < r.rows(); ++i) keys.push_back(r.get(i, 0));
    key_cache_[key] = {keys, now};
    return keys;
}

void Hub::end_session(const std::string& session_id) {
    std::vector<std::shared_ptr<Session>> live;
    {
        std::lock_guard lock(sessions_mutex_);
        for (auto& weak : sessions_)
            if (auto s = weak.lock()) live.push_back(std::move(s));
    }
    for (auto& s : live) s->end_session(session_id);
}

void Hub::recheck_sessions() {
    std::vector<std::shared_ptr<Session>> live;
    std::set<std::string> ids;
    {
        std::lock_guard lock(sessions_mutex_);
        for (auto& weak : sessions_)
            if (auto s = weak.lock()) {
                for (auto& id : s->session_ids()) ids.insert(id);
                live.push_back(std::move(s));
            }
    }
    if (ids.empty()) return;
    std::set<std::string> open;
    {
        std::lock_guard conn_lock(conn_mutex_);
        if (!ensure_connection()) return;
        json list = json::array();
        for (auto& id : ids) list.push_back(id);
        auto r = exec(conn_,
                      "select s.id::text from auth.sessions s where s.id in "
                      "(select x::uuid from jsonb_array_elements_text($1::jsonb) x "
                      " where x ~ '^[0-9a-fA-F-]{36}$') "
                      "and s.revoked_at is null and (s.not_after is null or s.not_after > now())",
                      {list.dump()});
        if (!r.ok()) return;
        for (int i = 0; i < r.rows(); ++i) open.insert(r.get(i, 0));
    }
    for (auto& id : ids)
        if (!open.count(id))
            for (auto& s : live) s->end_session(id);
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
        // An update: the bindings that listen to deletes and whose filter the old row met, each with
        // whether the new row meets it too; told of a row that left their sight.
        std::vector<std::pair<std::int64_t, bool>> old_ids;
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
                std::vector<std::pair<std::int64_t, bool>> old_ids;
                for (auto& b : channel.bindings) {
                    if (b.schema != schema || !(b.table.empty() || b.table == table)) continue;
                    const bool meets = row_matches(b.conditions, row);
                    if (event_matches(b.event, type) && meets) ids.push_back(b.id);
                    if (type == "UPDATE" && old.is_object() && event_matches(b.event, "DELETE") &&
                        row_matches(b.conditions, old))
                        old_ids.emplace_back(b.id, meets);
                }
                if (ids.empty() && old_ids.empty()) continue;
                auto caller = effective(channel.caller);
                auto key = caller.role + "\n" + caller.claims.dump();
                identities.emplace(key, caller);
                targets.push_back({session, channel.topic, channel.join_ref, key, std::move(ids), std::move(old_ids)});
            }
        }
        sessions_.swap(alive);
    }
    if (targets.empty()) return;

    // Each identity reads the row as it was at this change, through its own row rules.
    std::set<std::string> visible;
    const std::string qualified = identifier(conn_, schema) + "." + identifier(conn_, table);
    const std::vector<std::string> keys = keys_of(schema, table);
    if (keys.empty()) {
        std::cerr << "realtime: " << schema << "." << table << " has no key to check changes by\n";
        return;
    }
    json key_values = json::object();
    std::string key_match;
    for (const auto& k : keys) {
        key_values[k] = row.contains(k) ? row[k] : json(nullptr);
        key_match += (key_match.empty() ? "" : " and ") + ("t." + identifier(conn_, k) + " = r." + identifier(conn_, k));
    }
    const std::string probe = "select 1 from " + qualified + " t, jsonb_populate_record(null::" + qualified +
                              ", $1::jsonb) r where " + key_match;
    json old_key_values = json::object();
    if (old.is_object())
        for (const auto& k : keys) old_key_values[k] = old.contains(k) ? old[k] : json(nullptr);
    // Stages the row with `stage_fn` and probes each identity of `who`; false: the connection broke.
    auto check = [&](const char* stage_fn, const json& key, const std::map<std::string, auth::Principal>& who,
                     std::set<std::string>& seen) {
        if (who.empty() || !exec(conn_, "begin").ok()) return true;
        bool alive = true;
        auto staged = exec(conn_, std::string("select ") + stage_fn + "($1)", {std::to_string(change_id)});
        if (staged.ok() && staged.rows() == 1 && std::string(staged.get(0, 0)) == "t" && exec(conn_, "savepoint probe").ok()) {
            // Grouped by role: the server plans a statement again whenever the role it runs under changes.
            std::vector<std::pair<std::string, auth::Principal>> checks;
            for (const char* role : {"authenticated", "anon"})
                for (auto& [key, caller] : who)
                    if (caller.role == role) checks.emplace_back(key, caller);
            alive = probe_identities(probe, key.dump(), checks, seen);
        } else {
            std::cerr << "realtime: change " << change_id << " of " << schema << "." << table << " could not be checked\n";
        }
        if (alive) exec(conn_, "rollback");
        return alive;
    };
    auto lost = [&] {
        std::cerr << "realtime: lost the connection while checking change " << change_id << '\n';
        PQfinish(conn_);
        conn_ = nullptr;
    };
    if (!check("realtime.stage", key_values, identities, visible)) return lost();
    // A binding whose row this update took out of its filter or out of its reader's sight is told the row
    // is gone, if its reader could read the row before.
    auto leaves = [&](const Target& t) {
        std::vector<std::int64_t> out;
        for (auto& [id, meets] : t.old_ids)
            if (!meets || !visible.count(t.identity)) out.push_back(id);
        return out;
    };
    std::set<std::string> left;
    if (type == "UPDATE") {
        std::map<std::string, auth::Principal> for_old;
        for (auto& t : targets)
            if (!leaves(t).empty()) for_old.emplace(t.identity, identities.at(t.identity));
        if (!check("realtime.stage_old", old_key_values, for_old, left)) return lost();
    }
    if (visible.empty() && left.empty()) return;

    // The old row of an update or delete is given by its key alone, as the client expects.
    json id_only = nullptr;
    if (type != "INSERT" && old.is_object()) {
        id_only = json::object();
        for (const auto& k : keys)
            if (old.contains(k)) id_only[k] = old[k];
    }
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
        if (visible.count(t.identity) && !t.ids.empty()) t.session->push_change(t.topic, t.join_ref, t.ids, data_text);
    if (left.empty()) return;
    json gone = data;
    gone["type"] = "DELETE";
    gone["record"] = nullptr;
    const std::string gone_text = gone.dump(-1, ' ', false, json::error_handler_t::replace);
    for (auto& t : targets)
        if (left.count(t.identity))
            if (auto ids = leaves(t); !ids.empty()) t.session->push_change(t.topic, t.join_ref, ids, gone_text);
}

// Runs the probe once per identity, inside the open transaction and after "savepoint probe". The
// checks go out pipelined, a batch per round trip; each is its own sync segment that first rolls
// back to the savepoint, so it starts from the staged row with no role or claims of another, and a
// check that fails counts as "not visible" without touching the others. false: the connection broke.
bool Hub::probe_identities(const std::string& probe, const std::string& id_text,
                           const std::vector<std::pair<std::string, auth::Principal>>& checks, std::set<std::string>& visible) {
    constexpr std::size_t batch = 64;
    // Prepared once per connection: planning the probe each time costs more than running it.
    const std::string as_caller = "select set_config('role', $1, true), set_config('request.jwt.claims', $2, true)";
    if (!statements_.prepare(conn_, as_caller) || !statements_.prepare(conn_, probe))
        return PQstatus(conn_) == CONNECTION_OK; // nobody is sent it
    if (!PQenterPipelineMode(conn_)) return false;
    auto send = [this](const std::string& sql, const std::vector<std::string>& params) {
        std::vector<const char*> values;
        for (auto& p : params) values.push_back(p.c_str());
        return statements_.send(conn_, sql, values);
    };
    for (std::size_t first = 0; first < checks.size(); first += batch) {
        const std::size_t count = std::min(batch, checks.size() - first);
        for (std::size_t i = first; i < first + count; ++i) {
            const auth::Principal& caller = checks[i].second;
            if (!send("rollback to savepoint probe", {}) || !send(as_caller, {caller.role, caller.claims.dump()}) ||
                !send(probe, {id_text}) || !PQpipelineSync(conn_))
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

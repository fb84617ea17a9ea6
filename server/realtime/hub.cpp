#include <algorithm>
#include <cstdlib>
#include <future>
#include <set>
#include <system_error>

#include "core/log.h"
#include "db/pool.h"
#include "http/router.h"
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

// The row rules' tests run once per reader with new values each time; planning them for each call's
// values (PostgreSQL's choice for the first calls, and whenever it thinks that pays) costs more than
// the tests themselves. Their tables are in memory while they run that often: priced as reads from
// disk, a lookup by key in a table of a few pages (one group's members) was planned as a scan of the
// whole table, once per reader.
constexpr const char* check_session_settings =
    "set client_min_messages = warning; set plan_cache_mode = force_generic_plan; set random_page_cost = 1.1";

// A check of many readers at once, prepared on every check connection.
constexpr const char* readers_statement = "vantry_feed_readers";
constexpr const char* readers_sql = "select reader, visible from realtime.readers($1::bigint, $2::boolean, $3::text, "
                                    "$4::text[], $5::uuid[], $6::jsonb[], $7::boolean)";
// Below this many readers per connection a change is not split over more connections. A statement
// costs about 2 ms whatever its size (the staging, the rule, its plan) and a reader a few µs to some
// tens, so a group's 200 members are checked faster by one statement than by two.
constexpr std::size_t readers_per_share = 250;

void prepare_readers(PGconn* conn) {
    PQclear(PQprepare(conn, readers_statement, readers_sql, 0, nullptr)); // if it fails, its readers go one by one
}

// Appends one element to a PostgreSQL array literal ("{" already written); nullptr is NULL.
void append_element(std::string& out, const std::string_view* value) {
    if (out.size() > 1) out += ',';
    if (!value) {
        out += "NULL";
        return;
    }
    out += '"';
    // Claims are JSON, full of quotes: copied a run at a time between the characters to escape.
    std::string_view rest = *value;
    for (auto at = rest.find_first_of("\"\\"); at != std::string_view::npos; at = rest.find_first_of("\"\\")) {
        out.append(rest.substr(0, at));
        out += '\\';
        out += rest[at];
        rest.remove_prefix(at + 1);
    }
    out.append(rest);
    out += '"';
}

} // namespace

Hub::Hub(std::string conninfo, int check_connections, FeedLimits limits)
    : conninfo_(std::move(conninfo)), check_connections_(std::max(1, check_connections)), limits_(limits) {}

Hub::~Hub() = default;

void Hub::attach(const std::shared_ptr<Session>& session) {
    std::lock_guard lock(sessions_mutex_);
    if (sessions_.size() >= sweep_at_) {
        std::erase_if(sessions_, [](const std::weak_ptr<Session>& s) { return s.expired(); });
        sweep_at_ = std::max<std::size_t>(64, 2 * sessions_.size());
    }
    sessions_.push_back(session);
}

bool Hub::claim(Counts& counts, const std::string& key, std::size_t most) {
    std::lock_guard lock(counts_mutex_);
    auto& n = counts[key];
    if (n >= most) {
        if (n == 0) counts.erase(key);
        return false;
    }
    ++n;
    return true;
}

void Hub::release(Counts& counts, const std::string& key) {
    std::lock_guard lock(counts_mutex_);
    if (auto it = counts.find(key); it != counts.end() && --it->second == 0) counts.erase(it);
}

bool Hub::ensure_connection() {
    if (conn_ && PQstatus(conn_.get()) == CONNECTION_OK) return true;
    conn_.reset(); // the broken one goes before another is opened
    conn_ = db::connect(conninfo_);
    statements_ = db::StatementCache{};
    if (PQstatus(conn_.get()) != CONNECTION_OK) {
        core::log("realtime", "cannot connect for change checks: ", PQerrorMessage(conn_.get()));
        conn_.reset();
        return false;
    }
    exec(conn_.get(), check_session_settings);
    prepare_readers(conn_.get());
    return true;
}

json Hub::columns_of(const std::string& schema, const std::string& table) {
    auto key = schema + "." + table;
    auto now = std::chrono::steady_clock::now();
    if (auto it = column_cache_.find(key); it != column_cache_.end() && now - it->second.at < std::chrono::seconds(60))
        return it->second.columns;
    auto r = exec(conn_.get(),
                  "select a.attname, t.typname from pg_attribute a join pg_type t on t.oid = a.atttypid "
                  "where a.attrelid = to_regclass(format('%I.%I', $1::text, $2::text)) and a.attnum > 0 "
                  "and not a.attisdropped order by a.attnum",
                  {schema, table});
    auto columns = json::array();
    if (r.ok())
        for (int i = 0; i < r.rows(); ++i) columns.push_back({{"name", r.get(i, 0)}, {"type", r.get(i, 1)}});
    column_cache_[key] = {columns, now};
    return columns;
}

std::vector<std::string> Hub::keys_of(const std::string& schema, const std::string& table) {
    auto key = schema + "." + table;
    auto now = std::chrono::steady_clock::now();
    if (auto it = key_cache_.find(key); it != key_cache_.end() && now - it->second.at < std::chrono::seconds(60))
        return it->second.keys;
    auto r = exec(conn_.get(), "select unnest(realtime.key_columns(to_regclass(format('%I.%I', $1::text, $2::text))))",
                  {schema, table});
    std::vector<std::string> keys;
    if (r.ok())
        for (int i = 0; i < r.rows(); ++i) keys.push_back(r.get(i, 0));
    key_cache_[key] = {keys, now};
    return keys;
}

std::vector<std::shared_ptr<Session>> Hub::live_sessions() {
    std::vector<std::shared_ptr<Session>> live;
    std::lock_guard lock(sessions_mutex_);
    for (auto& weak : sessions_)
        if (auto s = weak.lock()) live.push_back(std::move(s));
    return live;
}

void Hub::end_session(const std::string& session_id) {
    for (auto& s : live_sessions()) s->end_session(session_id);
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
        auto r = exec(conn_.get(),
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

void Hub::dispatch_all(const std::vector<std::int64_t>& change_ids) {
    if (change_ids.size() == 1) return dispatch(change_ids.front());
    if (change_ids.empty() || index_.feeds() == 0) return;
    std::string ids = "{";
    for (auto id : change_ids) ids += (ids.size() > 1 ? "," : "") + std::to_string(id);
    ids += "}";
    Result tables{nullptr};
    {
        std::lock_guard conn_lock(conn_mutex_);
        if (!ensure_connection()) return;
        tables = exec(conn_.get(),
                      "select id, schema_name, table_name from realtime.changes where id = any($1::bigint[]) order by id", {ids});
    }
    if (!tables.ok()) {
        for (auto id : change_ids) dispatch(id);
        return;
    }
    for (int i = 0; i < tables.rows(); ++i)
        if (index_.listens_to(tables.get(i, 1), tables.get(i, 2))) dispatch(std::stoll(tables.get(i, 0)));
}

void Hub::dispatch(std::int64_t change_id) {
    std::lock_guard conn_lock(conn_mutex_);
    if (!ensure_connection()) return;
    const auto change = load_change(change_id);
    if (!change || !change->row().is_object()) return;
    Identities identities;
    const auto targets = find_targets(*change, identities);
    if (targets.empty()) return;
    const std::vector<std::string> keys = keys_of(change->schema, change->table);
    if (keys.empty()) {
        core::log("realtime", change->schema, ".", change->table, " has no key to check changes by");
        return;
    }
    Readers visible, left;
    if (!judge(*change, keys, targets, identities, visible, left)) {
        core::log("realtime", "lost the connection while checking change ", change_id);
        conn_.reset();
        return;
    }
    deliver(*change, keys, targets, visible, left);
}

std::optional<Hub::Change> Hub::load_change(std::int64_t change_id) {
    auto r = exec(conn_.get(),
                  "select schema_name, table_name, type, record::text, old_record::text, "
                  "to_char(commit_timestamp at time zone 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"'), trimmed "
                  "from realtime.changes where id = $1",
                  {std::to_string(change_id)});
    if (!r.ok() || r.rows() == 0) return std::nullopt;
    Change c;
    c.id = change_id;
    c.schema = r.get(0, 0);
    c.table = r.get(0, 1);
    c.type = r.get(0, 2);
    c.record = r.is_null(0, 3) ? json(nullptr) : json::parse(r.get(0, 3), nullptr, false);
    c.old = r.is_null(0, 4) ? json(nullptr) : json::parse(r.get(0, 4), nullptr, false);
    c.committed_at = r.get(0, 5);
    c.trimmed = std::string_view(r.get(0, 6)) == "t";
    return c;
}

std::vector<Hub::Target> Hub::find_targets(const Change& change, Identities& identities) {
    const json& row = change.row();
    const bool update = change.type == "UPDATE" && change.old.is_object();
    const double now = static_cast<double>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
    const auto anonymous = Session::Subscriber::of(core::Principal::anonymous_caller());
    std::vector<Target> targets;
    for (auto& candidate : index_.candidates(change.schema, change.table, row, update ? change.old : json(nullptr))) {
        const Feed& feed = *candidate.feed;
        std::vector<std::int64_t> ids;
        std::vector<std::pair<std::int64_t, bool>> old_ids;
        // A channel's bindings often repeat one filter: it is tested once for the run.
        const Binding* tested = nullptr;
        bool meets = false, met = false;
        for (auto i : candidate.bindings) {
            const Binding& b = feed.bindings[i];
            if (!tested || tested->filter != b.filter) {
                tested = &b;
                meets = row_matches(b.conditions, row);
                met = update && row_matches(b.conditions, change.old);
            }
            if (event_matches(b.event, change.type) && meets) ids.push_back(b.id);
            if (met && event_matches(b.event, "DELETE")) old_ids.emplace_back(b.id, meets);
        }
        if (ids.empty() && old_ids.empty()) continue;
        auto session = feed.session.lock();
        auto caller = session ? session->caller_of(feed) : nullptr;
        if (!caller) continue; // left since
        // A token that has run out since it was checked no longer counts: the channel falls back to anonymous.
        if (caller->expires < now) caller = anonymous;
        auto entry = identities.try_emplace({caller->identity, caller->identity_hash}, caller).first;
        targets.push_back({std::move(session), std::move(candidate.feed), &*entry, std::move(ids), std::move(old_ids)});
    }
    return targets;
}

std::vector<std::int64_t> Hub::leaves(const Target& t, const Readers& visible) {
    std::vector<std::int64_t> out;
    for (auto& [id, meets] : t.old_ids)
        if (!meets || !visible.count(t.identity)) out.push_back(id);
    return out;
}

// Each identity reads the row as it was at this change, through its own row rules.
bool Hub::judge(const Change& change, const std::vector<std::string>& keys, const std::vector<Target>& targets,
                const Identities& identities, Readers& visible, Readers& left) {
    const json& row = change.row();
    const std::string qualified = identifier(conn_.get(), change.schema) + "." + identifier(conn_.get(), change.table);
    json key_values = json::object();
    std::string key_match;
    for (const auto& k : keys) {
        key_values[k] = row.contains(k) ? row[k] : json(nullptr);
        key_match +=
            (key_match.empty() ? "" : " and ") + ("t." + identifier(conn_.get(), k) + " = r." + identifier(conn_.get(), k));
    }
    const std::string probe =
        "select 1 from " + qualified + " t, jsonb_populate_record(null::" + qualified + ", $1::jsonb) r where " + key_match;
    std::vector<Reader> everyone;
    everyone.reserve(identities.size());
    for (auto& entry : identities) everyone.push_back(&entry);
    if (!check_readers(change, false, probe, key_values, everyone, visible)) return false;
    if (change.type != "UPDATE") return true;
    // A binding whose row this update took out of its filter or out of its reader's sight is told the row
    // is gone, if its reader could read the row before.
    json old_key_values = json::object();
    if (change.old.is_object())
        for (const auto& k : keys) old_key_values[k] = change.old.contains(k) ? change.old[k] : json(nullptr);
    Readers asked;
    std::vector<Reader> for_old;
    for (auto& t : targets)
        if (!leaves(t, visible).empty() && asked.insert(t.identity).second) for_old.push_back(t.identity);
    return check_readers(change, true, probe, old_key_values, for_old, left);
}

// Checks each identity of `who` against the row after the change, or before it (`old_image`): all
// together where the row rules allow it, the others one by one after staging the row. false: the
// connection broke.
bool Hub::check_readers(const Change& change, bool old_image, const std::string& probe, const json& key,
                        const std::vector<Reader>& who, Readers& seen) {
    if (who.empty()) return true;
    std::vector<Reader> one_by_one;
    if (!judge_together(change.id, change.schema, change.table, old_image, who, seen, one_by_one)) return false;
    if (one_by_one.empty() || !exec(conn_.get(), "begin").ok()) return true;
    bool alive = true;
    const char* stage_fn = old_image ? "realtime.stage_old" : "realtime.stage";
    auto staged = exec(conn_.get(), std::string("select ") + stage_fn + "($1)", {std::to_string(change.id)});
    if (staged.ok() && staged.rows() == 1 && std::string(staged.get(0, 0)) == "t" && exec(conn_.get(), "savepoint probe").ok()) {
        // Grouped by role: the server plans a statement again whenever the role it runs under changes.
        std::vector<Reader> checks;
        for (const char* role : {"authenticated", "anon"})
            for (auto* reader : one_by_one)
                if (reader->second->principal.role == role) checks.push_back(reader);
        alive = probe_identities(probe, key.dump(), checks, seen);
    } else {
        core::log("realtime", "change ", change.id, " of ", change.schema, ".", change.table, " could not be checked");
    }
    if (alive) exec(conn_.get(), "rollback");
    return alive;
}

void Hub::deliver(const Change& change, const std::vector<std::string>& keys, const std::vector<Target>& targets,
                  const Readers& visible, const Readers& left) {
    if (visible.empty() && left.empty()) return;
    // The old row of an update or delete is given by its key alone, as the client expects.
    json id_only = nullptr;
    if (change.type != "INSERT" && change.old.is_object()) {
        id_only = json::object();
        for (const auto& k : keys)
            if (change.old.contains(k)) id_only[k] = change.old[k];
    }
    json data = {{"schema", change.schema},
                 {"table", change.table},
                 {"commit_timestamp", change.committed_at},
                 {"type", change.type},
                 {"columns", columns_of(change.schema, change.table)},
                 {"record", change.type == "DELETE" ? json(nullptr) : change.record},
                 {"old_record", id_only},
                 {"errors", nullptr}};
    // Serialised once: with many subscribers, one dump per frame would cost more than the checks.
    const std::string data_text = data.dump(-1, ' ', false, json::error_handler_t::replace);
    http::SendBatch batch(targets.size());
    for (auto& t : targets)
        if (visible.count(t.identity) && !t.ids.empty()) {
            // The row was too large to keep whole: its readers read it again instead of getting cut values.
            if (change.reread())
                t.session->reread(t.feed->topic, t.feed->join_ref, "A change was too large to send: read the rows again");
            else
                t.session->push_change(*t.feed, t.ids, data_text);
        }
    if (left.empty()) return;
    json gone = data;
    gone["type"] = "DELETE";
    gone["record"] = nullptr;
    const std::string gone_text = gone.dump(-1, ' ', false, json::error_handler_t::replace);
    for (auto& t : targets)
        if (left.count(t.identity))
            if (auto ids = leaves(t, visible); !ids.empty()) t.session->push_change(*t.feed, ids, gone_text);
}

bool Hub::rule_reads_claims(const std::string& schema, const std::string& table, const std::string& role) {
    auto key = schema + "." + table + "\n" + role;
    auto now = std::chrono::steady_clock::now();
    if (auto it = claims_rule_cache_.find(key); it != claims_rule_cache_.end() && now - it->second.at < std::chrono::seconds(60))
        return it->second.value;
    auto r = exec(conn_.get(),
                  "select realtime.read_rule(to_regclass(format('%I.%I', $1::text, $2::text)), $3) "
                  "!~ 'vantry_reader\\.reader_(claims|role)'",
                  {schema, table, role});
    const bool reads = !(r.ok() && r.rows() == 1 && r.get(0, 0) == "t");
    claims_rule_cache_[key] = {reads, now};
    return reads;
}

bool Hub::judge_together(std::int64_t change_id, const std::string& schema, const std::string& table, bool old_image,
                         const std::vector<Reader>& checks, Readers& visible, std::vector<Reader>& unjudged) {
    // One statement per role and share of its readers; a role's readers are dealt over the shares.
    struct Share {
        const char* role;
        bool whole_claims;
        std::vector<std::size_t> members; // indexes into checks
    };
    std::vector<Share> shares;
    for (const char* role : {"authenticated", "anon"}) {
        std::vector<std::size_t> members;
        for (std::size_t i = 0; i < checks.size(); ++i) {
            const auto& caller = *checks[i]->second;
            if (caller.principal.role != role) continue;
            if (caller.uid)
                members.push_back(i);
            else
                unjudged.push_back(checks[i]);
        }
        if (members.empty()) continue;
        const bool whole = rule_reads_claims(schema, table, role);
        const std::size_t parts = std::clamp<std::size_t>((members.size() + readers_per_share - 1) / readers_per_share, 1,
                                                          static_cast<std::size_t>(check_connections_));
        for (std::size_t p = 0; p < parts; ++p) {
            Share share{role, whole, {}};
            for (std::size_t k = p; k < members.size(); k += parts) share.members.push_back(members[k]);
            shares.push_back(std::move(share));
        }
    }
    if (shares.empty()) return true;

    const std::size_t want = std::min(shares.size(), static_cast<std::size_t>(check_connections_)) - 1;
    while (helpers_.size() < want) {
        db::Connection c = db::connect(conninfo_);
        if (PQstatus(c.get()) != CONNECTION_OK) break; // fewer connections take more shares each
        exec(c.get(), check_session_settings);
        prepare_readers(c.get());
        helpers_.push_back(std::move(c));
    }
    std::vector<PGconn*> conns{conn_.get()};
    for (std::size_t i = 0; i < want && i < helpers_.size(); ++i) conns.push_back(helpers_[i].get());

    // Each connection's shares go out as one pipeline before its answers are read.
    std::vector<std::vector<std::size_t>> assigned(conns.size());
    for (std::size_t k = 0; k < shares.size(); ++k) assigned[k % conns.size()].push_back(k);
    const std::string change_text = std::to_string(change_id);
    // One connection's shares: sent as one pipeline, then its answers read (the reader's index and
    // whether it may read the row).
    struct Answers {
        bool ok = false;
        std::vector<std::pair<std::size_t, bool>> rows;
    };
    auto run = [&](std::size_t c) {
        Answers out;
        PGconn* conn = conns[c];
        if (!PQenterPipelineMode(conn)) return out;
        bool ok = true;
        for (auto k : assigned[c]) {
            std::string keys = "{", ids = "{", claims = "{";
            for (auto i : shares[k].members) {
                const auto& caller = *checks[i]->second;
                const std::string key = std::to_string(i);
                const std::string_view key_view = key, uid = *caller.uid;
                const std::string_view sent_claims = shares[k].whole_claims ? caller.claims_text() : caller.brief_claims;
                append_element(keys, &key_view);
                append_element(ids, uid.empty() ? nullptr : &uid);
                append_element(claims, &sent_claims);
            }
            keys += '}';
            ids += '}';
            claims += '}';
            const char* values[] = {change_text.c_str(),
                                    old_image ? "true" : "false",
                                    shares[k].role,
                                    keys.c_str(),
                                    ids.c_str(),
                                    claims.c_str(),
                                    shares[k].whole_claims ? "true" : "false"};
            ok = ok && PQsendQueryPrepared(conn, readers_statement, 7, values, nullptr, nullptr, 0) == 1;
        }
        ok = ok && PQpipelineSync(conn) == 1;
        // Per statement: its result then a null; then the sync.
        std::size_t nulls = 0;
        while (ok) {
            PGresult* r = PQgetResult(conn);
            if (!r) {
                if (PQstatus(conn) != CONNECTION_OK || ++nulls > assigned[c].size()) ok = false;
                continue;
            }
            const auto status = PQresultStatus(r);
            if (status == PGRES_PIPELINE_SYNC) {
                PQclear(r);
                break;
            }
            if (status == PGRES_TUPLES_OK && PQnfields(r) == 2)
                for (int row = 0; row < PQntuples(r); ++row) {
                    const std::size_t i = std::strtoul(PQgetvalue(r, row, 0), nullptr, 10);
                    if (i < checks.size()) out.rows.emplace_back(i, PQgetvalue(r, row, 1)[0] == 't');
                }
            PQclear(r);
        }
        out.ok = ok && PQexitPipelineMode(conn) == 1;
        return out;
    };
    // Every connection past the first is driven from a thread of its own, so the shares run at once:
    // sent from one thread, a backend woken by its complete statement could hold the sender's processor
    // until it had answered, and the next connection's statement would only start after it.
    std::vector<std::future<Answers>> others;
    for (std::size_t c = 1; c < conns.size(); ++c) {
        try {
            others.push_back(std::async(std::launch::async, run, c));
        } catch (const std::system_error&) {
            others.push_back(std::async(std::launch::deferred, run, c)); // no thread to be had: after the first
        }
    }
    std::vector<Answers> answers;
    answers.push_back(run(0));
    for (auto& f : others) answers.push_back(f.get());

    std::vector<bool> judged(checks.size(), false);
    bool main_alive = true;
    std::vector<PGconn*> broken;
    for (std::size_t c = 0; c < conns.size(); ++c) {
        for (const auto& [i, seen] : answers[c].rows) {
            judged[i] = true;
            if (seen) visible.insert(checks[i]);
        }
        // A connection left in an unknown state is not used again.
        if (!answers[c].ok) {
            if (c == 0)
                main_alive = false;
            else
                broken.push_back(conns[c]);
        }
    }
    for (auto* c : broken) std::erase_if(helpers_, [c](const db::Connection& helper) { return helper.get() == c; });
    for (const auto& share : shares)
        for (auto i : share.members)
            if (!judged[i]) unjudged.push_back(checks[i]);
    return main_alive;
}

// Runs the probe once per identity, inside the open transaction and after "savepoint probe". The
// checks go out pipelined, a batch per round trip; each is its own sync segment that first rolls
// back to the savepoint, so it starts from the staged row with no role or claims of another, and a
// check that fails counts as "not visible" without touching the others. false: the connection broke.
bool Hub::probe_identities(const std::string& probe, const std::string& id_text, const std::vector<Reader>& checks,
                           Readers& visible) {
    constexpr std::size_t batch = 64;
    // Prepared once per connection: planning the probe each time costs more than running it.
    const std::string as_caller = "select set_config('role', $1, true), set_config('request.jwt.claims', $2, true)";
    if (!statements_.prepare(conn_.get(), as_caller) || !statements_.prepare(conn_.get(), probe))
        return PQstatus(conn_.get()) == CONNECTION_OK; // nobody is sent it
    if (!PQenterPipelineMode(conn_.get())) return false;
    auto send = [this](const std::string& sql, const std::vector<std::string>& params) {
        std::vector<const char*> values;
        for (auto& p : params) values.push_back(p.c_str());
        return statements_.send(conn_.get(), sql, values);
    };
    for (std::size_t first = 0; first < checks.size(); first += batch) {
        const std::size_t count = std::min(batch, checks.size() - first);
        for (std::size_t i = first; i < first + count; ++i) {
            const Session::Subscriber& caller = *checks[i]->second;
            if (!send("rollback to savepoint probe", {}) ||
                !send(as_caller, {caller.principal.role, std::string(caller.claims_text())}) || !send(probe, {id_text}) ||
                !PQpipelineSync(conn_.get()))
                return false;
        }
        // Per segment: three results, each followed by a null, then the sync.
        for (std::size_t i = first; i < first + count; ++i) {
            int step = 0, nulls = 0;
            bool seen = false;
            while (true) {
                PGresult* r = PQgetResult(conn_.get());
                if (!r) {
                    if (PQstatus(conn_.get()) != CONNECTION_OK || ++nulls > 3) return false;
                    ++step;
                    continue;
                }
                auto status = PQresultStatus(r);
                if (status == PGRES_PIPELINE_SYNC) {
                    PQclear(r);
                    break;
                }
                if (step == 2 && status == PGRES_TUPLES_OK && PQntuples(r) > 0) seen = true;
                if (status == PGRES_FATAL_ERROR && PQstatus(conn_.get()) != CONNECTION_OK) {
                    PQclear(r);
                    return false;
                }
                PQclear(r);
            }
            if (seen && step == 3) visible.insert(checks[i]);
        }
    }
    return PQexitPipelineMode(conn_.get()) == 1;
}

std::int64_t Hub::prune(std::chrono::seconds keep) {
    std::lock_guard conn_lock(conn_mutex_);
    if (!ensure_connection()) return 0;
    auto r =
        exec(conn_.get(), "select realtime.prune(make_interval(secs => $1::double precision))", {std::to_string(keep.count())});
    if (!r.ok() || r.rows() == 0) return 0;
    return std::stoll(r.get(0, 0));
}

} // namespace vantry::realtime

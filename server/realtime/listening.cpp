// The record of what this instance's sockets listen to: the database logs a table's changes only
// while some instance has it recorded (realtime.listened), so nothing is logged that no socket may be sent.
#include "core/crypto.h"
#include "core/log.h"
#include "db/pool.h"
#include "realtime/realtime.h"

namespace vantry::realtime {
namespace {

using json = nlohmann::json;

std::string key_of(const Binding& b) { return b.schema + "\n" + b.table; }

// Sends `keys` ("schema\ntable") to `function` (realtime.listen or realtime.keep_listening).
bool record(db::Connection& conn, const std::string& conninfo, const std::string& instance, const char* function,
            const std::set<std::string>& keys) {
    if (!conn || PQstatus(conn.get()) != CONNECTION_OK) {
        conn.reset(); // the broken one goes before another is opened
        conn = db::connect(conninfo);
        if (PQstatus(conn.get()) != CONNECTION_OK) {
            core::log("realtime", "cannot connect to record what is listened to: ", PQerrorMessage(conn.get()));
            conn.reset();
            return false;
        }
    }
    json schemas = json::array(), tables = json::array();
    for (const auto& key : keys) {
        const auto cut = key.find('\n');
        schemas.push_back(key.substr(0, cut));
        tables.push_back(key.substr(cut + 1));
    }
    auto r = db::exec(conn.get(),
                      std::string("select realtime.") + function +
                          "($1::uuid, array(select jsonb_array_elements_text($2::jsonb)), "
                          "array(select jsonb_array_elements_text($3::jsonb)))",
                      {instance, schemas.dump(-1, ' ', false, json::error_handler_t::replace),
                       tables.dump(-1, ' ', false, json::error_handler_t::replace)});
    if (!r.ok()) core::log("realtime", "recording what is listened to failed: ", PQerrorMessage(conn.get()));
    return r.ok();
}

} // namespace

Hub::Listening::~Listening() {
    if (conn && PQstatus(conn.get()) == CONNECTION_OK && !instance.empty())
        db::exec(conn.get(), "select realtime.keep_listening($1::uuid, '{}', '{}')", {instance});
}

bool Hub::listen_to(const std::vector<Binding>& bindings) {
    std::lock_guard lock(listening_.mutex);
    if (listening_.instance.empty()) listening_.instance = core::random_uuid();
    std::set<std::string> fresh;
    for (const auto& b : bindings) {
        auto key = key_of(b);
        if (listening_.renewing) listening_.joined_since.insert(key);
        if (!listening_.recorded.count(key)) fresh.insert(std::move(key));
    }
    if (fresh.empty()) return true;
    if (!record(listening_.conn, conninfo_, listening_.instance, "listen", fresh)) {
        listening_.failed = true;
        return false;
    }
    listening_.recorded.insert(fresh.begin(), fresh.end());
    return true;
}

void Hub::renew_listening() {
    {
        std::lock_guard lock(listening_.mutex);
        if (listening_.instance.empty()) listening_.instance = core::random_uuid();
        listening_.renewing = true;
        listening_.joined_since.clear();
    }
    // Read without the record's lock: a join holds its session's lock while it records.
    std::set<std::string> live;
    for (const auto& session : live_sessions())
        for (const auto& channel : session->channels())
            for (const auto& b : channel.bindings) live.insert(key_of(b));
    std::lock_guard lock(listening_.mutex);
    live.insert(listening_.joined_since.begin(), listening_.joined_since.end());
    listening_.renewing = false;
    listening_.joined_since.clear();
    listening_.failed = !record(listening_.conn, conninfo_, listening_.instance, "keep_listening", live);
    if (!listening_.failed)
        listening_.recorded = std::move(live);
    else
        listening_.recorded.clear(); // the next join records its tables again
}

bool Hub::renewal_due() {
    std::lock_guard lock(listening_.mutex);
    return listening_.failed;
}

void Hub::reread_all(const std::string& why) {
    for (auto& s : live_sessions()) s->reread_all(why);
}

} // namespace vantry::realtime

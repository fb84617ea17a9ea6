#pragma once
// Change feeds over the Phoenix channel protocol (vsn 2.0.0, array frames), as the client library's
// realtime module speaks it: joins with postgres_changes bindings, heartbeats, access_token updates
// and leaves. Session is a pure state machine over a "send text frame" callback; Hub sends row changes
// to the sessions whose subscribers may read the row; Listener feeds the Hub from the database.
#include <libpq-fe.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/token_verifier.h"
#include "db/connection.h"
#include "db/pool.h"
#include "core/filter.h"

namespace vantry::realtime {

// One condition of a binding's filter, e.g. "conversation_id=eq.5a1e…", in the REST filter grammar;
// feeds evaluate eq, neq, lt, lte, gt, gte and in.
using Condition = core::Condition;

// Parses "col=op.value[,col=op.value…]" (core::parse_condition_list). nullopt with a reason in `why`
// when it cannot, or when it uses an operator feeds do not evaluate.
std::optional<std::vector<Condition>> parse_filter(std::string_view filter, std::string* why = nullptr);

// Whether a row (a JSON object of column values) meets every condition.
bool row_matches(const std::vector<Condition>& conditions, const nlohmann::json& row);

// Equality as row_matches judges it, as text keys: a cell equals a filter value exactly when the
// cell's key is one of the value's keys. equality_keys is empty for a value that cannot be judged this
// way (one that reads as a number that is not a number), whose bindings are then tested one by one.
std::vector<std::string> equality_keys(const std::string& value);
std::string equality_key(const nlohmann::json& cell);

struct Binding {
    std::int64_t id = 0;
    std::string event; // "*", "INSERT", "UPDATE" or "DELETE" (as the client sent it)
    std::string schema;
    std::string table; // empty: every table of the schema
    std::optional<std::string> filter;
    std::vector<Condition> conditions;
};

class Hub;
class Session;

// One joined channel as the hub finds it: what it listens to, fixed at its join (a new join of the
// topic makes a new one).
struct Feed {
    std::weak_ptr<Session> session;
    std::string topic;
    std::string join_ref;
    std::vector<Binding> bindings;
};

// Finds the bindings a change may concern without looking at the others: by table, and, for a
// binding with an equality condition, by that column's value. The rest of a binding's filter (and
// every binding without an equality) is tested on the row by the caller. Thread-safe.
class FeedIndex {
public:
    void add(std::shared_ptr<const Feed> feed);
    void remove(const Feed* feed);

    struct Candidate {
        std::shared_ptr<const Feed> feed;
        std::vector<std::size_t> bindings; // indexes into feed->bindings, ascending
    };
    // The bindings that may match a change of schema.table whose row is `row` after the change and
    // `old` before it (either may be null).
    std::vector<Candidate> candidates(const std::string& schema, const std::string& table, const nlohmann::json& row,
                                      const nlohmann::json& old) const;
    // Whether any binding listens to schema.table (or to the whole schema).
    bool listens_to(const std::string& schema, const std::string& table) const;
    std::size_t feeds() const;

private:
    using Members = std::unordered_map<const Feed*, std::vector<std::size_t>>;
    struct Table {
        Members scanned;                                                                    // no equality to look up by
        std::unordered_map<std::string, std::unordered_map<std::string, Members>> by_value; // column, key
        std::size_t bindings = 0;
    };
    // Where binding `i` of `feed` is kept: its table's entry, and the column and keys it is filed under
    // (none: scanned).
    struct Place {
        std::string table;
        const std::string* column = nullptr;
        std::vector<std::string> keys;
    };
    static Place place_of(const Binding& b);
    static std::string table_key(const std::string& schema, const std::string& table) { return schema + '\n' + table; }

    mutable std::mutex mutex_;
    std::unordered_map<const Feed*, std::shared_ptr<const Feed>> feeds_;
    std::unordered_map<std::string, Table> tables_;
};

// What one instance lets its feed sockets hold; the server's settings give the limits, a hub made
// without them has none but the bindings per join.
struct FeedLimits {
    static constexpr std::size_t none = static_cast<std::size_t>(-1);
    std::size_t channels_per_socket = none;
    std::size_t sockets_per_user = none;   // sockets with a channel joined as the user
    std::size_t sockets_per_client = none; // sockets open from one client address
    std::size_t filter_bytes = none;       // one binding's filter text
    std::size_t bindings_per_join = 100;
    std::size_t bindings_per_socket = none; // over all of a socket's channels: what each change is matched against
};

// The caller a token stands for (the authenticator's answer), or nothing when it is refused.
using TokenVerifier = std::function<std::optional<core::Principal>(std::string_view token)>;

class Session : public std::enable_shared_from_this<Session> {
public:
    // Sends one text frame to the client. Called in order, sometimes from the Hub's thread; it must
    // only queue the frame (never call back into the session).
    using Send = std::function<void(std::string frame)>;

    // apikey: the "apikey" parameter of the WebSocket address; its identity serves channels that
    // join without a token and channels whose token is dropped. client: the caller's address, which
    // this socket counts for while it is open ("" counts for none).
    static std::shared_ptr<Session> create(Hub& hub, Send send, TokenVerifier verify, std::string apikey,
                                           std::string client = "");
    ~Session();

    // One text frame from the client.
    void receive(std::string_view frame);

    // The socket is gone: every channel is left.
    void close();

    // For the Hub: what each joined channel listens to, under which identity.
    struct ChannelView {
        std::string topic;
        std::string join_ref;
        core::Principal caller;
        std::vector<Binding> bindings;
    };
    std::vector<ChannelView> channels() const;

    // Who a channel listens as, with what the Hub reads of it for every change: made once when the
    // channel's caller is set and never changed after, so the Hub may keep it while it checks.
    struct Subscriber {
        core::Principal principal;
        std::string identity; // the role and the claims as one text: the same for every channel of the same caller
        std::size_t identity_hash = 0;
        std::string brief_claims; // "sub", "role" and "aal" of the claims, as JSON
        // The claims' user as auth.uid() reads it ("" for none), or nothing when a statement could not
        // name it the same way (anything but a canonical id).
        std::optional<std::string> uid;
        double expires = 0; // the token's "exp", or infinity for none
        static std::shared_ptr<const Subscriber> of(core::Principal who);
        // The claims as JSON text: the identity after its role.
        std::string_view claims_text() const { return std::string_view(identity).substr(principal.role.size() + 1); }
    };
    // For the Hub: who a channel listens as now, or nothing once `feed` is no longer joined.
    std::shared_ptr<const Subscriber> caller_of(const Feed& feed) const;

    // For the Hub: pushes a change to a channel if `feed` is still what it joined.
    // data_json: the change's "data" object, serialised once for every subscriber.
    void push_change(const Feed& feed, const std::vector<std::int64_t>& ids, const std::string& data_json);

    // For the Hub: the channel (if still joined under that join ref) could not be sent a change and must
    // read its rows again: it is told why and errs, which the client answers by joining again.
    void reread(const std::string& topic, const std::string& join_ref, const std::string& why);
    // The same for every channel that listens to changes.
    void reread_all(const std::string& why);

    // For the Hub: closes, with an error, every channel whose identity belongs to this auth session.
    void end_session(const std::string& session_id);
    // The auth sessions behind this socket's channels and key.
    std::vector<std::string> session_ids() const;

private:
    Session(Send send, TokenVerifier verify, std::string apikey);

    struct Channel {
        std::shared_ptr<const Feed> feed;
        std::shared_ptr<const Subscriber> caller; // replaced, never changed
        std::string frame_head;                   // a change's frame up to its binding ids
    };
    using Channels = std::map<std::string, Channel>;

    // The socket counts once for each user it has channels of. false: the user has too many sockets.
    bool take_user(const Subscriber& caller);
    void drop_user(const Subscriber& caller);
    Channels::iterator drop_channel(Channels::iterator it);
    // The channel's caller becomes `caller`, or the key's (then anonymous) when that user has too many
    // sockets; false then.
    bool switch_caller(Channel& channel, std::shared_ptr<const Subscriber> caller);
    void leave_all();

    void reply(const nlohmann::json& join_ref, const nlohmann::json& ref, const std::string& topic, const char* status,
               nlohmann::json response);
    void send_frame(const nlohmann::json& frame);
    void join(const nlohmann::json& join_ref, const nlohmann::json& ref, const std::string& topic, const nlohmann::json& payload);

    Hub* hub_ = nullptr;
    Send send_;
    TokenVerifier verify_;
    std::optional<core::Principal> key_caller_;
    std::string client_;
    bool client_counted_ = false;
    mutable std::mutex mutex_;
    Channels channels_;
    std::unordered_map<std::string, std::size_t> user_channels_; // user id: this socket's channels as that user
    bool closed_ = false;
};

// Sends each row change to the sessions whose bindings match it and whose identity may read the row.
// Uses database connections of its own for the checks (a role that may switch to anon and
// authenticated and run the realtime schema's functions, or a superuser): one, and up to
// `check_connections` in all while a change has many readers, whose checks are split among them.
class Hub {
public:
    explicit Hub(std::string conninfo, int check_connections = 8, FeedLimits limits = {});
    ~Hub();
    Hub(const Hub&) = delete;
    Hub& operator=(const Hub&) = delete;

    void attach(const std::shared_ptr<Session>& session);
    const FeedLimits& limits() const { return limits_; }

    // A session's joined channels, as the index files them.
    void listen(std::shared_ptr<const Feed> feed) { index_.add(std::move(feed)); }
    void unlisten(const Feed* feed) { index_.remove(feed); }

    // Counts of open sockets per client address and per user, against the limits: false when one
    // more is refused. Each claim that succeeded is released once.
    bool claim_client(const std::string& client) { return claim(clients_, client, limits_.sockets_per_client); }
    void release_client(const std::string& client) { release(clients_, client); }
    bool claim_user(const std::string& user) { return claim(users_, user, limits_.sockets_per_user); }
    void release_user(const std::string& user) { release(users_, user); }

    // Loads change `id` from realtime.changes and delivers it. Called by the Listener, one at a time.
    void dispatch(std::int64_t change_id);
    // Changes announced together, in id order: only those of a table some binding listens to are
    // loaded and delivered (a message to a group also writes a notice per member, which nobody here
    // may be listening to, and loading each of those held up the message).
    void dispatch_all(const std::vector<std::int64_t>& change_ids);

    // Deletes changes older than `keep`; returns how many.
    std::int64_t prune(std::chrono::seconds keep);

    std::int64_t next_binding_id() { return next_binding_id_++; }

    // The tables the sockets here listen to are recorded in the database (realtime.listeners); changes
    // of other tables are not logged. A join records its tables before it is answered: false when that
    // failed. renew_listening() records the whole list again (the Listener, about every 30 s, and at
    // once while renewal_due() says a record failed).
    bool listen_to(const std::vector<Binding>& bindings);
    void renew_listening();
    bool renewal_due();
    // Every listening channel is told to read its rows again (changes may have been lost meanwhile).
    void reread_all(const std::string& why);

    // A user's session has ended: every channel opened with one of its tokens is closed with an error.
    void end_session(const std::string& session_id);
    // Closes the channels of sessions that ended while their announcements could not be heard.
    void recheck_sessions();

private:
    using Counts = std::unordered_map<std::string, std::size_t>;
    bool claim(Counts& counts, const std::string& key, std::size_t most);
    void release(Counts& counts, const std::string& key);

    // A change as realtime.changes keeps it.
    struct Change {
        std::int64_t id = 0;
        std::string schema, table, type, committed_at;
        nlohmann::json record, old;
        bool trimmed = false; // logged cut for its size: its readers read the rows again instead
        const nlohmann::json& row() const { return type == "DELETE" ? old : record; }
        bool reread() const { return trimmed && type != "DELETE"; }
    };
    std::optional<Change> load_change(std::int64_t change_id);

    bool ensure_connection();
    // Checks `checks` for change `change_id` (its row after the change, or before it when `old_image`)
    // in one statement per role and share of readers, spread over the check connections. Puts the readers
    // that may read it in `visible` and those it could not judge in `unjudged`. false: conn_ broke.
    // One change's readers: each distinct identity (Session::Subscriber::identity) with its caller; the key is
    // the caller's own identity text, hashed once when the caller was set.
    struct IdentityKey {
        std::string_view text;
        std::size_t hash;
        bool operator==(const IdentityKey& o) const { return text == o.text; }
    };
    struct IdentityHash {
        std::size_t operator()(const IdentityKey& k) const { return k.hash; }
    };
    using Identities = std::unordered_map<IdentityKey, std::shared_ptr<const Session::Subscriber>, IdentityHash>;
    using Reader = const Identities::value_type*;
    using Readers = std::unordered_set<Reader>;
    // One channel a change goes to, under the identity it is checked as.
    struct Target {
        std::shared_ptr<Session> session;
        std::shared_ptr<const Feed> feed;
        Reader identity;
        std::vector<std::int64_t> ids;
        // An update: the bindings that listen to deletes and whose filter the old row met, each with
        // whether the new row meets it too; told of a row that left their sight.
        std::vector<std::pair<std::int64_t, bool>> old_ids;
    };
    // The steps of dispatch: the channels whose bindings match the change (their callers put in
    // `identities`), which of those callers may read the row after it (`visible`) and before it
    // (`left`, for an update that took it out of a binding's sight), and the pushes.
    std::vector<Target> find_targets(const Change& change, Identities& identities);
    bool judge(const Change& change, const std::vector<std::string>& keys, const std::vector<Target>& targets,
               const Identities& identities, Readers& visible, Readers& left);
    bool check_readers(const Change& change, bool old_image, const std::string& probe, const nlohmann::json& key,
                       const std::vector<Reader>& who, Readers& seen);
    void deliver(const Change& change, const std::vector<std::string>& keys, const std::vector<Target>& targets,
                 const Readers& visible, const Readers& left);
    // The bindings of `t` to tell that the row left their sight.
    static std::vector<std::int64_t> leaves(const Target& t, const Readers& visible);
    bool judge_together(std::int64_t change_id, const std::string& schema, const std::string& table, bool old_image,
                        const std::vector<Reader>& checks, Readers& visible, std::vector<Reader>& unjudged);
    // Whether the table's read rule for the role reads more of the claims than "sub", "role" and "aal"
    // (or cannot be told); remembered for a minute.
    bool rule_reads_claims(const std::string& schema, const std::string& table, const std::string& role);
    bool probe_identities(const std::string& probe, const std::string& id_text, const std::vector<Reader>& checks,
                          Readers& visible);
    nlohmann::json columns_of(const std::string& schema, const std::string& table);
    std::vector<std::string> keys_of(const std::string& schema, const std::string& table);

    std::string conninfo_;
    int check_connections_;
    FeedLimits limits_;
    FeedIndex index_;
    std::mutex counts_mutex_;
    Counts clients_, users_;
    std::size_t sweep_at_ = 64; // sessions_ is swept of closed sessions when it grows to this
    db::Connection conn_;
    std::vector<db::Connection> helpers_; // further check connections, opened when first needed
    std::mutex conn_mutex_;
    std::mutex sessions_mutex_;
    // The sessions still open, taken out of sessions_ so each is served without the list's lock.
    std::vector<std::shared_ptr<Session>> live_sessions();
    std::vector<std::weak_ptr<Session>> sessions_;
    std::atomic<std::int64_t> next_binding_id_{1000};
    struct CachedColumns {
        nlohmann::json columns;
        std::chrono::steady_clock::time_point at;
    };
    std::map<std::string, CachedColumns> column_cache_;
    struct CachedKeys {
        std::vector<std::string> keys;
        std::chrono::steady_clock::time_point at;
    };
    std::map<std::string, CachedKeys> key_cache_;
    struct CachedFlag {
        bool value;
        std::chrono::steady_clock::time_point at;
    };
    std::map<std::string, CachedFlag> claims_rule_cache_;
    // What this instance has recorded as listened to, on a connection of its own.
    struct Listening {
        std::mutex mutex;
        db::Connection conn;
        std::string instance;               // a random id of this process
        std::set<std::string> recorded;     // "schema\ntable" ("" for every table)
        std::set<std::string> joined_since; // recorded by joins while a renewal reads the channels
        bool renewing = false;
        bool failed = false; // a record could not be written: renew soon
        ~Listening();        // says this instance listens to nothing any more
    };
    Listening listening_;
    db::StatementCache statements_; // prepared on conn_
};

struct ListenerSettings {
    std::chrono::seconds prune_every{30};
    std::chrono::seconds keep{120};
    std::chrono::seconds renew_every{30}; // Hub::renew_listening
    std::chrono::milliseconds reconnect_delay{1000};
};

// Owns one connection that LISTENs for change ids and hands them to the Hub on its own thread.
class Listener {
public:
    Listener(std::string conninfo, Hub& hub, ListenerSettings settings = {});
    ~Listener();
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    // Returns once the connection listens (or after the first failed attempt; it keeps retrying).
    void start();
    void stop();

private:
    void run();

    std::string conninfo_;
    Hub& hub_;
    ListenerSettings settings_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex ready_mutex_;
    std::condition_variable ready_cv_;
    bool ready_ = false;
};

} // namespace vantry::realtime

/*
 * Turns a parsed API request into a Plan checked against the schema cache: it picks the action
 * (read, insert, update, remove or a function call), binds the names in select lists, filters and
 * order terms to schema columns, and throws ApiError for anything the schema or the limits cannot
 * serve. make_plan drives the work; Resolver walks the select list and records which embed scopes
 * it consumed, so that any scope left over is refused afterwards. For calls, choose_function picks
 * one overload from the argument names given. For inserts and updates, the body's keys decide the
 * write columns. The Plan holds pointers into the schema, so it is valid only while that schema
 * cache lives.
 */
#include "rest/plan.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>

#include "core/api_error.h"
#include "http/client_json.h"

namespace vantry::rest {
namespace {

using json = nlohmann::ordered_json;

// Returned as a value so that callers choose when to throw it; 42703 is the PostgreSQL SQLSTATE
// for an undefined column.
ApiError no_column(const Relation& rel, const std::string& name) {
    return ApiError(400, "42703", "column " + rel.name + "." + name + " does not exist");
}

// Returns a reference into rel rather than a possibly null pointer, so callers never check for
// null; an unknown name throws instead.
const Column& column_of(const Relation& rel, const std::string& name) {
    const Column* c = rel.column(name);
    if (!c) throw no_column(rel, name);
    return *c;
}

// Copies the filter tree recursively, keeping each node's negation and binding each condition's
// column name to a schema column; an unknown column anywhere in the tree refuses the whole
// request.
PlanFilter resolve_filter(const Relation& rel, const FilterExpr& e, const Limits& limits) {
    PlanFilter f;
    f.kind = e.kind;
    f.negated = e.negated;
    if (e.kind == FilterExpr::Kind::condition) {
        f.condition.column = &column_of(rel, e.condition.column);
        f.condition.op = e.condition.op;
        f.condition.values = e.condition.values;
        // Only in.() lists are capped: with max_in_values 100, a list of 101 values is refused,
        // and the detail names both counts.
        if (e.condition.op == "in" && e.condition.values.size() > limits.max_in_values)
            throw ApiError(400, "PGRST100", "too many values in in.() list",
                           std::to_string(e.condition.values.size()) + " values given, at most " +
                               std::to_string(limits.max_in_values) + " accepted");
        // The URL form uses * as the wildcard, so like.*son becomes %son; only the first value is
        // rewritten, which assumes the parser always supplies at least one.
        if (e.condition.op == "like" || e.condition.op == "ilike")
            std::replace(f.condition.values[0].begin(), f.condition.values[0].end(), '*', '%');
    } else {
        for (const auto& c : e.children) f.children.push_back(resolve_filter(rel, c, limits));
    }
    return f;
}

std::vector<PlanOrder> resolve_order(const Relation& rel, const std::vector<OrderTerm>& terms) {
    std::vector<PlanOrder> out;
    for (const auto& t : terms) out.push_back(PlanOrder{&column_of(rel, t.column), t.descending, t.nulls_first});
    return out;
}

// used_scopes starts with the root scope "" because make_plan consumes that scope itself; only
// embed scopes are marked as they are resolved.
struct Resolver {
    const SchemaCache& schema;
    const ApiRequest& request;
    const Limits& limits;
    std::set<std::string> used_scopes{""};

    PlanEmbed resolve_embed(const Relation& parent, const SelectItem& item) {
        const Relation* target = schema.relation(item.name);
        auto no_relationship = [&] {
            return ApiError(400, "PGRST200",
                            "Could not find a relationship between '" + parent.name + "' and '" + item.name +
                                "' in the schema cache");
        };
        if (!target) throw no_relationship();
        bool inner = false;
        std::vector<std::string> key_hints;
        // inner and left are join hints; every other hint must name the foreign key, or its single
        // from-column, for that key to qualify.
        for (const auto& h : item.hints) {
            if (h == "inner")
                inner = true;
            else if (h != "left")
                key_hints.push_back(h);
        }
        struct Candidate {
            const ForeignKey* fk;
            bool forward;
        };
        std::vector<Candidate> candidates;
        for (const auto& fk : schema.foreign_keys) {
            auto matches_hint = [&] {
                for (const auto& h : key_hints)
                    if (h != fk.name && !(fk.from_columns.size() == 1 && fk.from_columns[0] == h)) return false;
                return true;
            };
            if (!matches_hint()) continue;
            // forward means the parent holds the key that points at the target. A self-referencing
            // key is added only once, as forward, so it cannot make itself ambiguous.
            if (fk.from_table == parent.name && fk.to_table == target->name) candidates.push_back({&fk, true});
            if (fk.to_table == parent.name && fk.from_table == target->name && fk.from_table != fk.to_table)
                candidates.push_back({&fk, false});
        }
        if (candidates.empty()) throw no_relationship();
        // Two or more matching keys are refused with 300 rather than one being picked: two keys
        // from orders to users both match unless a hint names one of them.
        if (candidates.size() > 1)
            throw ApiError(300, "PGRST201",
                           "Could not embed because more than one relationship was found for '" + parent.name + "' and '" +
                               item.name + "'",
                           std::nullopt, "Name the foreign key with '!' to choose one of them.");
        PlanEmbed e;
        e.relation = target;
        e.key = candidates[0].fk;
        e.forward = candidates[0].forward;
        // A forward key reaches a single target row; a reverse key yields one row only when the
        // target's key columns are unique.
        e.to_one = e.forward || target->is_unique(e.key->from_columns);
        e.inner = inner;
        e.output_name = target->name;
        // Passing allow_embed as false keeps embedding to one level; an embed with no child list
        // selects every column of the target.
        e.select = resolve_select(*target,
                                  item.children.empty()
                                      ? std::vector<SelectItem>{SelectItem{SelectItem::Kind::star, "", std::nullopt, {}, {}}}
                                      : item.children,
                                  false);
        // An embed's query parameters are keyed by its alias when one is given, otherwise by the
        // table name; marking the scope as used lets it pass the PGRST108 check in make_plan.
        std::string scope_name = item.alias ? *item.alias : item.name;
        if (auto it = request.scopes.find(scope_name); it != request.scopes.end()) {
            used_scopes.insert(scope_name);
            for (const auto& f : it->second.filters) e.filters.push_back(resolve_filter(*target, f, limits));
            e.order = resolve_order(*target, it->second.order);
            e.limit = it->second.limit;
            e.offset = it->second.offset;
        }
        return e;
    }

    // An embed becomes a field with a null column and its index in embeds, so the output keeps the
    // order of the select list; any alias sets keyed.
    PlanSelect resolve_select(const Relation& rel, const std::vector<SelectItem>& items, bool allow_embed) {
        PlanSelect s;
        for (const auto& item : items) {
            switch (item.kind) {
                case SelectItem::Kind::star:
                    for (const auto& c : rel.columns) s.fields.push_back(PlanField{&c, 0, std::nullopt});
                    break;
                case SelectItem::Kind::column:
                    s.fields.push_back(PlanField{&column_of(rel, item.name), 0, item.alias});
                    if (item.alias) s.keyed = true;
                    break;
                case SelectItem::Kind::embed:
                    if (!allow_embed) throw ApiError(400, "PGRST100", "only one level of embedding is supported");
                    s.embeds.push_back(resolve_embed(rel, item));
                    s.fields.push_back(PlanField{nullptr, s.embeds.size() - 1, item.alias});
                    if (item.alias) s.keyed = true;
                    break;
            }
        }
        return s;
    }
};

// Invalid JSON is refused with a fixed message; any other refusal keeps the parser's own message,
// and an oversized body gets 413.
json parse_body(const std::string& body) {
    auto parsed = http::parse_client_json<json>(body);
    if (parsed.refusal == http::ClientJson::Refusal::invalid)
        throw ApiError(400, "PGRST102", "Empty or invalid json", std::nullopt, std::nullopt);
    if (!parsed)
        throw ApiError(parsed.refusal == http::ClientJson::Refusal::too_large ? 413 : 400, "PGRST102", parsed.message(),
                       std::nullopt, std::nullopt);
    return std::move(parsed.value);
}

// keys holds the names given. For POST every key must be an argument name (std::includes works
// here because both sets are sorted); for other methods unknown parameters are ignored, since they
// may be filters. An overload matches only when each argument without a default is given: for f(a,
// b with a default), {a:1} matches but {a:1,c:2} does not.
const Function& choose_function(const SchemaCache& schema, const ApiRequest& request, std::set<std::string>& keys) {
    auto [first, last] = schema.functions.equal_range(request.target);
    bool post = request.method == ApiRequest::Method::post;
    std::vector<const Function*> matches;
    for (auto it = first; it != last; ++it) {
        const Function& fn = it->second;
        std::set<std::string> names;
        for (const auto& a : fn.args) names.insert(a.name);
        std::set<std::string> given;
        if (post) {
            given = keys;
            if (!std::includes(names.begin(), names.end(), given.begin(), given.end())) continue;
        } else {
            for (const auto& [k, v] : request.unclaimed)
                if (names.count(k)) given.insert(k);
        }
        bool complete = std::all_of(fn.args.begin(), fn.args.end(),
                                    [&](const FunctionArg& a) { return a.has_default || given.count(a.name); });
        if (complete) matches.push_back(&fn);
    }
    if (matches.size() > 1)
        throw ApiError(300, "PGRST203",
                       "Could not choose the best candidate function between several overloads of public." + request.target);
    if (matches.empty()) {
        std::string list;
        // The 404 message lists the given names comma-separated, in sorted order, because keys is
        // a std::set.
        for (const auto& k : keys) list += (list.empty() ? "" : ", ") + k;
        throw ApiError(404, "PGRST202",
                       "Could not find the function public." + request.target + "(" + list + ") in the schema cache");
    }
    return *matches[0];
}

} // namespace

Plan make_plan(const SchemaCache& schema, const ApiRequest& request, const Limits& limits) {
    Plan plan;
    plan.max_reply_bytes = limits.max_reply_bytes;
    plan.head = request.method == ApiRequest::Method::head;
    plan.count = request.prefer.count;
    plan.single_object = request.single_object;
    // Every unclaimed parameter starts out as a filter; a non-POST call later moves its argument
    // names out of this list.
    QueryParams filters = request.unclaimed;

    if (request.rpc) {
        plan.action = Plan::Action::call;
        std::set<std::string> keys;
        json args = json::object();
        if (request.method == ApiRequest::Method::post) {
            // An empty POST body counts as no arguments, which still matches a function whose
            // arguments all have defaults.
            if (!request.body.empty()) args = parse_body(request.body);
            if (!args.is_object()) throw ApiError(400, "PGRST102", "Procedure arguments must be a JSON object");
            for (auto& [k, v] : args.items()) keys.insert(k);
        } else {
            for (const auto& [k, v] : request.unclaimed) keys.insert(k);
        }
        const Function& fn = choose_function(schema, request, keys);
        plan.function = &fn;
        // Query-string arguments become JSON string values; any other parameter stays a filter on
        // the function's result.
        if (request.method != ApiRequest::Method::post) {
            filters.clear();
            for (const auto& [k, v] : request.unclaimed) {
                bool is_arg =
                    std::any_of(fn.args.begin(), fn.args.end(), [&name = k](const FunctionArg& a) { return a.name == name; });
                if (is_arg)
                    args[k] = v;
                else
                    filters.emplace_back(k, v);
            }
        }
        // Arguments are kept in the function's declared order, not the order in which the request
        // gave them.
        for (const auto& a : fn.args)
            if (args.contains(a.name)) plan.arguments.push_back(&a);
        // A POST body is passed on as sent; only arguments gathered from the query string are
        // serialised here.
        if (request.method == ApiRequest::Method::post && !request.body.empty()) {
            plan.body = request.body;
        } else {
            // Arguments from the query string are bytes as sent; JSON text must be UTF-8.
            try {
                plan.body = args.dump();
            } catch (const json::type_error&) {
                throw ApiError(400, "22021", "invalid byte sequence for encoding \"UTF8\" in the procedure's arguments");
            }
        }
        // Only functions returning a composite get a relation, so only their results can be
        // selected, filtered or ordered.
        if (fn.returns == Function::Returns::composite) plan.relation = &fn.result;
        plan.representation = true;
    } else {
        plan.relation = schema.relation(request.target);
        if (!plan.relation)
            throw ApiError(404, "PGRST205", "Could not find the table 'public." + request.target + "' in the schema cache");
        switch (request.method) {
            case ApiRequest::Method::get:
            case ApiRequest::Method::head: plan.action = Plan::Action::read; break;
            case ApiRequest::Method::post: plan.action = Plan::Action::insert; break;
            case ApiRequest::Method::patch: plan.action = Plan::Action::update; break;
            case ApiRequest::Method::del: plan.action = Plan::Action::remove; break;
        }
        // Reads always return rows; the other table actions return them only when Prefer asks for
        // representation.
        plan.representation = plan.action == Plan::Action::read || request.prefer.ret == Prefer::Return::representation;
    }

    // The root scope "" must be present, since at() throws when it is missing.
    const auto& root = request.scopes.at("");
    Resolver resolver{schema, request, limits};
    if (plan.relation) {
        const Relation& rel = *plan.relation;
        // Calls pass allow_embed as false, so a function's result cannot embed other tables.
        plan.select = resolver.resolve_select(
            rel,
            request.select ? *request.select
                           : std::vector<SelectItem>{SelectItem{SelectItem::Kind::star, "", std::nullopt, {}, {}}},
            plan.action != Plan::Action::call);
        for (const auto& [k, v] : filters) plan.filters.push_back(resolve_filter(rel, parse_filter(k, v), limits));
        plan.order = resolve_order(rel, root.order);
    } else {
        // A function without a row relation accepts only an absent select or a lone *; any filter
        // or order term is refused.
        bool star_only = !request.select || (request.select->size() == 1 && (*request.select)[0].kind == SelectItem::Kind::star);
        if (!star_only || !filters.empty() || !root.order.empty())
            throw ApiError(400, "PGRST100", "This procedure does not return rows to select, filter or order");
    }
    // A scope that no embed consumed is refused, so a misspelt embed name in a parameter cannot be
    // silently ignored.
    for (const auto& [name, scope] : request.scopes)
        if (!resolver.used_scopes.count(name))
            throw ApiError(400, "PGRST108", "'" + name + "' is not an embedded resource in this request");

    bool reads_rows = plan.action == Plan::Action::read || plan.action == Plan::Action::call;
    if (reads_rows) {
        // The row limit is capped at max_rows: with max_rows 1000, limit=5000 gives 1000, and no
        // limit also gives 1000.
        long long cap = static_cast<long long>(limits.max_rows);
        plan.limit = std::min(root.limit.value_or(cap), cap);
        plan.offset = root.offset.value_or(0);
    } else if (root.limit || root.offset || !root.order.empty()) {
        throw ApiError(400, "PGRST100", "limit, offset and order are not supported on writes");
    }

    if (plan.action == Plan::Action::insert || plan.action == Plan::Action::update) {
        const Relation& rel = *plan.relation;
        json body = parse_body(request.body);
        std::vector<std::string> keys;
        auto add_keys = [&](const json& obj) {
            if (!obj.is_object()) throw ApiError(400, "PGRST102", "Each row of the body must be a JSON object");
            for (auto& [k, v] : obj.items())
                if (std::find(keys.begin(), keys.end(), k) == keys.end()) keys.push_back(k);
        };
        // Arrays are accepted only for inserts; a PATCH with an array body reaches add_keys and is
        // refused as not an object.
        if (body.is_array() && plan.action == Plan::Action::insert) {
            for (const auto& row : body) add_keys(row);
        } else {
            add_keys(body);
        }
        // The body's own keys are kept before columns= replaces them, because the missing-default
        // pruning below needs them.
        const std::vector<std::string> body_keys = keys;
        // When columns= is given it replaces the body keys; each name must be a column of the
        // table, and duplicates are dropped.
        if (request.columns) keys = *request.columns;
        for (const auto& k : keys) {
            const Column* c = rel.column(k);
            if (!c)
                throw ApiError(400, "PGRST204",
                               "Could not find the '" + k + "' column of '" + rel.name + "' in the schema cache");
            if (std::find(plan.write_columns.begin(), plan.write_columns.end(), c) == plan.write_columns.end())
                plan.write_columns.push_back(c);
        }
        plan.body = request.body; // as sent: re-encoding could round large numbers
        plan.missing_default = request.prefer.missing_default;
        if (plan.action == Plan::Action::insert) {
            if (plan.write_columns.empty()) plan.missing_default = true; // {} or [{}]: every column its default
            if (plan.missing_default) {
                // A column that no row names is left to the table itself, which knows its default best
                // (identity columns, rights on sequences).
                std::erase_if(plan.write_columns, [&](const Column* c) {
                    return std::find(body_keys.begin(), body_keys.end(), c->name) == body_keys.end();
                });
            }
            plan.resolution = request.prefer.resolution;
            if (plan.resolution != Prefer::Resolution::none) {
                // on_conflict overrides the primary key as the upsert target; each named column
                // must exist.
                std::vector<std::string> target = request.on_conflict ? *request.on_conflict : rel.primary_key;
                if (target.empty())
                    throw ApiError(400, "PGRST100", "An upsert needs on_conflict on a table without a primary key");
                for (const auto& name : target) plan.conflict_columns.push_back(&column_of(rel, name));
            }
        }
    }
    // Checked last because embeds are resolved for every action, but their filters are honoured
    // only on reads.
    for (const auto& e : plan.select.embeds)
        if (plan.action != Plan::Action::read && !e.filters.empty())
            throw ApiError(400, "PGRST100", "filters on embedded resources apply to reads only");
    return plan;
}

} // namespace vantry::rest

#pragma once
// Plan stage: the request value checked against the schema cache. Every name in a plan points into the
// cache, so the SQL renderer never sees the client's spelling of an identifier.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "rest/request.h"
#include "rest/schema.h"

namespace vantry::rest {

struct Limits {
    std::size_t max_rows = 1000;            // rows returned by one read
    std::size_t max_in_values = 1000;       // members of one in.(...) list
    std::size_t max_reply_bytes = 8u << 20; // JSON of the rows one reply carries
};

struct PlanCondition {
    const Column* column = nullptr;
    std::string op;
    std::vector<std::string> values;
};

struct PlanFilter {
    FilterExpr::Kind kind = FilterExpr::Kind::condition;
    bool negated = false;
    PlanCondition condition;
    std::vector<PlanFilter> children;
};

struct PlanOrder {
    const Column* column = nullptr;
    bool descending = false;
    std::optional<bool> nulls_first;
};

struct PlanEmbed;

struct PlanField {
    const Column* column = nullptr; // set for a column
    std::size_t embed = 0;          // index into PlanSelect::embeds otherwise
    std::optional<std::string> key; // output key when it differs from the cache's name (alias)
};

struct PlanSelect {
    std::vector<PlanField> fields;
    std::vector<PlanEmbed> embeds;
    bool keyed = false; // some output key is an alias: rows are built with bound keys
};

struct PlanEmbed {
    const Relation* relation = nullptr;
    const ForeignKey* key = nullptr;
    bool forward = false; // the parent holds the key (many-to-one): the embed is one object or null
    bool to_one = false;
    bool inner = false;
    std::string output_name; // the cache's relation name, unless an alias is set on the field
    PlanSelect select;
    std::vector<PlanFilter> filters;
    std::vector<PlanOrder> order;
    std::optional<long long> limit;
    std::optional<long long> offset;
};

struct Plan {
    enum class Action { read, insert, update, remove, call };
    Action action = Action::read;
    bool head = false;
    const Relation* relation = nullptr; // the table, or the composite result of a function
    const Function* function = nullptr;
    PlanSelect select;
    std::vector<PlanFilter> filters;
    std::vector<PlanOrder> order;
    std::optional<long long> limit; // already capped by Limits::max_rows for reads
    long long offset = 0;
    // writes
    std::vector<const Column*> write_columns;
    std::vector<const Column*> conflict_columns;
    Prefer::Resolution resolution = Prefer::Resolution::none;
    bool missing_default = false;
    std::string body; // the JSON body, bound as one parameter
    // procedure arguments given, in the function's order
    std::vector<const FunctionArg*> arguments;
    // response
    bool count = false;
    bool single_object = false;
    bool representation = false;
    std::size_t max_reply_bytes = 8u << 20; // past it the statement sends a flag instead of the rows
};

Plan make_plan(const SchemaCache& schema, const ApiRequest& request, const Limits& limits = {});

} // namespace vantry::rest

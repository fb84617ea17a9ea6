/*
 * Reads the catalog of the public schema into a SchemaCache with five queries run in a fixed
 * order. Columns come first, grouped by relation oid, because both relations and
 * composite-returning functions take their column lists from that grouping. Relations then record
 * an oid-to-name map, which the unique-index query needs because it reports relations by oid.
 * Foreign keys and functions follow, with argument and result lists arriving as JSON text parsed
 * by nlohmann::json. Any failed query throws std::runtime_error, so a cache is returned only after
 * all five have been read.
 */
#include "rest/schema.h"

#include <libpq-fe.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "rest/rest.h"

namespace vantry::rest {

// A match is any unique key with as many columns as cols, all of them found in cols, so order does
// not matter: key (a, b) matches (b, a) but not (a) or (a, b, c).
bool Relation::is_unique(const std::vector<std::string>& cols) const {
    for (const auto& key : unique_keys) {
        if (key.size() != cols.size()) continue;
        bool all = true;
        for (const auto& k : key)
            if (std::find(cols.begin(), cols.end(), k) == cols.end()) all = false;
        if (all) return true;
    }
    return false;
}

namespace {

using json = nlohmann::json;
using Result = std::unique_ptr<PGresult, decltype(&PQclear)>;

// Only PGRES_TUPLES_OK is accepted, so an error aborts load_schema before a partial cache is
// returned.
Result query(PGconn* conn, const char* sql) {
    Result r(PQexec(conn, sql), &PQclear);
    if (PQresultStatus(r.get()) != PGRES_TUPLES_OK)
        throw std::runtime_error(std::string("schema query failed: ") + PQerrorMessage(conn));
    return r;
}

// A SQL NULL reads as an empty string, which callers compare against "t" or take as a missing
// name.
std::string text(PGresult* r, int row, int col) { return PQgetisnull(r, row, col) ? "" : PQgetvalue(r, row, col); }
// Parses a json_agg column; a NULL, which json_agg gives for no rows, becomes an empty list.
std::vector<std::string> names(PGresult* r, int row, int col) {
    if (PQgetisnull(r, row, col)) return {};
    return json::parse(PQgetvalue(r, row, col)).get<std::vector<std::string>>();
}

// Ordered by name; the kinds kept are ordinary, view, materialized view, partitioned and foreign
// tables.
constexpr const char* relations_sql = R"SQL(
select c.oid::text, c.relname::text, c.relkind::text
  from pg_class c join pg_namespace n on n.oid = c.relnamespace
 where n.nspname = 'public' and c.relkind in ('r', 'v', 'm', 'p', 'f')
 order by c.relname)SQL";

// Columns of exposed relations and of every composite type a public function returns.
constexpr const char* columns_sql = R"SQL(
select a.attrelid::text, a.attname::text, format_type(a.atttypid, a.atttypmod), not a.attnotnull,
       case when a.attidentity <> '' then
              format('nextval(%L::regclass)', pg_get_serial_sequence(format('%I.%I', n.nspname, c.relname), a.attname))
            when a.attgenerated = '' then pg_get_expr(d.adbin, d.adrelid) end,
       a.attgenerated <> '' or a.attidentity = 'a'
  from pg_attribute a
  join pg_class c on c.oid = a.attrelid
  join pg_namespace n on n.oid = c.relnamespace
  left join pg_attrdef d on d.adrelid = a.attrelid and d.adnum = a.attnum
 where a.attnum > 0 and not a.attisdropped
   and ((n.nspname = 'public' and c.relkind in ('r', 'v', 'm', 'p', 'f'))
        or c.oid in (select t.typrelid from pg_proc p join pg_namespace pn on pn.oid = p.pronamespace
                       join pg_type t on t.oid = p.prorettype where pn.nspname = 'public'))
 order by a.attrelid, a.attnum)SQL";

// Only unique indexes over plain columns qualify. Expression and partial indexes are left out, and
// an indkey entry of 0, which marks an expression column, excludes its index too. Primary keys
// arrive here as well, flagged by indisprimary.
constexpr const char* unique_sql = R"SQL(
select i.indrelid::text, i.indisprimary,
       (select json_agg(a.attname::text order by k.ord) from unnest(i.indkey::int2[]) with ordinality k(attnum, ord)
          join pg_attribute a on a.attrelid = i.indrelid and a.attnum = k.attnum)
  from pg_index i join pg_class c on c.oid = i.indrelid join pg_namespace n on n.oid = c.relnamespace
 where n.nspname = 'public' and i.indisunique and i.indexprs is null and i.indpred is null
   and not (0 = any (i.indkey::int2[])))SQL";

// Only keys with both ends in public are kept. Column lists pair by position, so from_columns[i]
// references to_columns[i].
constexpr const char* foreign_keys_sql = R"SQL(
select con.conname::text, cl.relname::text,
       (select json_agg(a.attname::text order by k.ord) from unnest(con.conkey) with ordinality k(attnum, ord)
          join pg_attribute a on a.attrelid = con.conrelid and a.attnum = k.attnum),
       fcl.relname::text,
       (select json_agg(a.attname::text order by k.ord) from unnest(con.confkey) with ordinality k(attnum, ord)
          join pg_attribute a on a.attrelid = con.confrelid and a.attnum = k.attnum)
  from pg_constraint con
  join pg_class cl on cl.oid = con.conrelid join pg_namespace n on n.oid = cl.relnamespace
  join pg_class fcl on fcl.oid = con.confrelid join pg_namespace fn on fn.oid = fcl.relnamespace
 where con.contype = 'f' and n.nspname = 'public' and fn.nspname = 'public'
 order by con.conname)SQL";

// Columns by index: 0 name, 1 returns a set, 2 returns void, 3 result type kind, 4 oid of the
// result's composite relation, 5 argument names, 6 modes (null when every argument is an input), 7
// all argument types including outputs, 8 count of defaults, 9 returns record, 10 trigger
// function.
constexpr const char* functions_sql = R"SQL(
select p.proname::text, p.proretset, p.prorettype = 'void'::regtype, t.typtype::text, t.typrelid::text,
       coalesce(array_to_json(p.proargnames), '[]'),
       coalesce(array_to_json(p.proargmodes::text[]), 'null'),
       (select coalesce(json_agg(format_type(u.x, null) order by u.o), '[]')
          from unnest(coalesce(p.proallargtypes, p.proargtypes::oid[])) with ordinality u(x, o)),
       p.pronargdefaults,
       p.prorettype = 'record'::regtype,
       p.prorettype = 'trigger'::regtype or p.prorettype = 'event_trigger'::regtype
  from pg_proc p join pg_namespace n on n.oid = p.pronamespace join pg_type t on t.oid = p.prorettype
 where n.nspname = 'public' and p.prokind = 'f'
 order by p.proname, p.oid)SQL";

} // namespace

std::shared_ptr<const SchemaCache> load_schema(PGconn* conn) {
    auto cache = std::make_shared<SchemaCache>();
    // operator[] on this map yields an empty list for an oid without columns.
    std::map<std::string, std::vector<Column>> columns_by_oid;
    {
        auto r = query(conn, columns_sql);
        for (int i = 0; i < PQntuples(r.get()); ++i) {
            Column c;
            c.name = text(r.get(), i, 1);
            c.type = text(r.get(), i, 2);
            c.nullable = text(r.get(), i, 3) == "t";
            if (!PQgetisnull(r.get(), i, 4)) c.default_expr = text(r.get(), i, 4);
            c.generated = text(r.get(), i, 5) == "t";
            columns_by_oid[text(r.get(), i, 0)].push_back(std::move(c));
        }
    }
    std::map<std::string, std::string> name_by_oid;
    {
        auto r = query(conn, relations_sql);
        for (int i = 0; i < PQntuples(r.get()); ++i) {
            Relation rel;
            rel.name = text(r.get(), i, 1);
            // Materialized views count as views too.
            rel.is_view = text(r.get(), i, 2) == "v" || text(r.get(), i, 2) == "m";
            // Copied, not moved: composite result types of functions read the same map later.
            rel.columns = columns_by_oid[text(r.get(), i, 0)];
            name_by_oid[text(r.get(), i, 0)] = rel.name;
            cache->relations.emplace(rel.name, std::move(rel));
        }
    }
    {
        auto r = query(conn, unique_sql);
        for (int i = 0; i < PQntuples(r.get()); ++i) {
            auto it = name_by_oid.find(text(r.get(), i, 0));
            // Indexes of relations outside the loaded set are skipped.
            if (it == name_by_oid.end()) continue;
            Relation& rel = cache->relations[it->second];
            auto cols = names(r.get(), i, 2);
            // The primary key also stays in unique_keys.
            if (text(r.get(), i, 1) == "t") rel.primary_key = cols;
            rel.unique_keys.push_back(std::move(cols));
        }
    }
    {
        auto r = query(conn, foreign_keys_sql);
        for (int i = 0; i < PQntuples(r.get()); ++i)
            cache->foreign_keys.push_back(ForeignKey{text(r.get(), i, 0), text(r.get(), i, 1), names(r.get(), i, 2),
                                                     text(r.get(), i, 3), names(r.get(), i, 4)});
    }
    {
        auto r = query(conn, functions_sql);
        for (int i = 0; i < PQntuples(r.get()); ++i) {
            if (text(r.get(), i, 10) == "t") continue; // trigger functions are not callable
            Function fn;
            fn.name = text(r.get(), i, 0);
            fn.returns_set = text(r.get(), i, 1) == "t";
            auto arg_names = json::parse(text(r.get(), i, 5));
            auto modes = json::parse(text(r.get(), i, 6));
            auto types = json::parse(text(r.get(), i, 7));
            if (!types.is_array()) types = json::array();
            // pronargdefaults counts the defaults on the trailing input arguments.
            int defaults = std::stoi(text(r.get(), i, 8));
            bool returns_record = text(r.get(), i, 9) == "t";
            bool usable = true;
            std::vector<Column> outputs;
            for (std::size_t k = 0; k < types.size(); ++k) {
                // Without modes every argument is an input. Modes i, b and v are input, inout and
                // variadic; o, b and t are output, inout and table columns, so an inout argument
                // lands in both lists.
                std::string mode = modes.is_array() ? modes[k].get<std::string>() : "i";
                std::string name = k < arg_names.size() ? arg_names[k].get<std::string>() : "";
                std::string type = types[k].get<std::string>();
                if (mode == "i" || mode == "b" || mode == "v") {
                    if (name.empty()) usable = false; // only named arguments can be passed by name
                    fn.args.push_back(FunctionArg{name, type, false});
                }
                if (mode == "o" || mode == "b" || mode == "t") outputs.push_back(Column{name, type, true, std::nullopt, false});
            }
            // Defaults belong to the last inputs. With three inputs and one default, k = 2 gives 3
            // - 2 = 1 <= 1 (has a default), while k = 1 gives 2 <= 1 (required).
            for (std::size_t k = 0; k < fn.args.size(); ++k)
                fn.args[k].has_default = static_cast<int>(fn.args.size() - k) <= defaults;
            // Tested only after has_default is set, so a function with any unnamed input is
            // dropped whole.
            if (!usable) continue;
            fn.result.name = fn.name;
            if (text(r.get(), i, 2) == "t") {
                fn.returns = Function::Returns::nothing;
            } else if (returns_record) {
                if (outputs.empty()) continue; // an anonymous record has no columns to name
                fn.returns = Function::Returns::composite;
                // The OUT and TABLE arguments name the record's columns.
                fn.result.columns = outputs;
            } else if (text(r.get(), i, 3) == "c") {
                fn.returns = Function::Returns::composite;
                // A named composite type takes the columns that columns_sql read for its type
                // relation.
                fn.result.columns = columns_by_oid[text(r.get(), i, 4)];
            } else {
                fn.returns = Function::Returns::scalar;
            }
            // A multimap keeps every overload under one name, in proname, oid order.
            cache->functions.emplace(fn.name, std::move(fn));
        }
    }
    return cache;
}

} // namespace vantry::rest

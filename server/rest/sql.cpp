/*
 * Turns a Plan into one SQL statement and its text parameters. Every request value goes through
 * bind(), which appends it to params and returns its $n placeholder, so placeholders number in the
 * order the SQL text is built; identifiers come from the schema cache and pass through
 * quote_ident. Reads, writes and calls each end in a shape that respond() unpacks. Every shape
 * with JSON compares the reply's byte size with the cap inside the database, so an oversized body
 * is never sent. A Renderer lives for one render() call and holds the Statement being filled.
 */
#include "rest/sql.h"

#include "core/api_error.h"

namespace vantry::rest {

// Wraps the name in double quotes and doubles any quote inside, so a"b becomes "a""b" and any text
// stays a single identifier.
std::string quote_ident(std::string_view name) {
    std::string out = "\"";
    for (char c : name) {
        if (c == '"')
            out += "\"\"";
        else
            out.push_back(c);
    }
    out += '"';
    return out;
}

// Builds a Postgres array literal with every element quoted, backslash-escaping quotes and
// backslashes: x and a"b become {"x","a\"b"}. Quoting every element keeps a value spelled null a
// string, and an empty list gives {}.
std::string array_literal(const std::vector<std::string>& values) {
    std::string out = "{";
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i) out += ',';
        out += '"';
        for (char c : values[i]) {
            if (c == '"' || c == '\\') out += '\\';
            out += c;
        }
        out += '"';
    }
    out += '}';
    return out;
}

namespace {

// Name of the json_build_object column that keyed selects produce.
constexpr const char* row_column = "_pgrst_row";

struct Renderer {
    Statement st;
    std::size_t cap_bytes;

    // The placeholder is the new count, so the first bind gives $1.
    std::string bind(std::string value) {
        st.params.push_back(std::move(value));
        return "$" + std::to_string(st.params.size());
    }

    static std::string table(const Relation& rel) { return "\"public\"." + quote_ident(rel.name); }
    static std::string col(const std::string& alias, const Column& c) { return alias + "." + quote_ident(c.name); }

    std::string condition(const std::string& alias, const PlanCondition& c) {
        std::string lhs = col(alias, *c.column);
        const std::string& op = c.op;
        // Only values[0] is read: null, true and false pick their IS form, and any other word
        // gives IS UNKNOWN.
        if (op == "is") {
            const std::string& v = c.values[0];
            return lhs + (v == "null" ? " IS NULL" : v == "true" ? " IS TRUE" : v == "false" ? " IS FALSE" : " IS UNKNOWN");
        }
        if (op == "in") {
            // An empty list matches no row.
            if (c.values.empty()) return "false";
            // The whole list is one bound array parameter, whatever its length.
            return lhs + " = ANY(" + bind(array_literal(c.values)) + ")";
        }
        static const std::vector<std::pair<std::string_view, std::string_view>> symbols{
            {"eq", "="}, {"neq", "<>"}, {"gt", ">"},      {"gte", ">="},
            {"lt", "<"}, {"lte", "<="}, {"like", "LIKE"}, {"ilike", "ILIKE"}};
        for (const auto& [name, symbol] : symbols)
            if (op == name) return lhs + " " + std::string(symbol) + " " + bind(c.values[0]);
        // Reached by any operator not handled above.
        throw ApiError(400, "PGRST100", "unknown filter operator " + op);
    }

    std::string filter(const std::string& alias, const PlanFilter& f) {
        std::string sql;
        if (f.kind == FilterExpr::Kind::condition) {
            sql = condition(alias, f.condition);
        } else {
            const char* join = f.kind == FilterExpr::Kind::all ? " AND " : " OR ";
            for (std::size_t i = 0; i < f.children.size(); ++i) sql += (i ? join : "") + filter(alias, f.children[i]);
            sql = "(" + sql + ")";
        }
        // Negation wraps the whole group or condition.
        return f.negated ? "NOT (" + sql + ")" : sql;
    }

    std::string conjunction(const std::string& alias, const std::vector<PlanFilter>& filters) {
        std::string sql;
        // Filters in the list are always joined with AND; no filters give an empty string, which
        // callers test for.
        for (const auto& f : filters) sql += (sql.empty() ? "" : " AND ") + filter(alias, f);
        return sql;
    }

    static std::string order(const std::string& alias, const std::vector<PlanOrder>& terms) {
        std::string sql;
        for (const auto& t : terms) {
            sql += (sql.empty() ? " ORDER BY " : ", ") + col(alias, *t.column) + (t.descending ? " DESC" : " ASC");
            // When nulls_first is unset, no NULLS clause is written and the database's default for
            // the direction applies.
            if (t.nulls_first) sql += *t.nulls_first ? " NULLS FIRST" : " NULLS LAST";
        }
        return sql;
    }

    static std::string join_condition(const std::string& parent, const std::string& child, const PlanEmbed& e) {
        std::string sql;
        const auto& fk = *e.key;
        // Key columns pair by position. For a key tasks.project_id to projects.id embedded forward
        // from tasks, this gives child."id" = parent."project_id"; embedded backward, the tasks
        // rows are the child and hold project_id.
        for (std::size_t i = 0; i < fk.from_columns.size(); ++i) {
            // forward: the parent holds the key columns; backward: the embedded rows do
            const std::string& here = e.forward ? fk.to_columns[i] : fk.from_columns[i];
            const std::string& there = e.forward ? fk.from_columns[i] : fk.to_columns[i];
            sql += (i ? " AND " : "") + child + "." + quote_ident(here) + " = " + parent + "." + quote_ident(there);
        }
        return sql;
    }

    static std::string row_value(const std::string& alias, const PlanSelect& s) {
        // A keyed select aggregates its json_build_object column; otherwise it uses the whole row
        // alias, which json_agg and row_to_json render with its column names.
        return s.keyed ? alias + "." + row_column : alias;
    }

    std::string embed(const std::string& parent, const PlanEmbed& e, std::size_t index) {
        // The alias is numbered by the embed's index in its select.
        std::string alias = "\"_e" + std::to_string(index) + "\"";
        std::string where = join_condition(parent, alias, e);
        if (auto f = conjunction(alias, e.filters); !f.empty()) where += " AND " + f;
        std::string inner = "SELECT " + fields(alias, e.select) + " FROM " + table(*e.relation) + " AS " + alias + " WHERE " +
                            where + order(alias, e.order);
        if (e.limit) inner += " LIMIT " + std::to_string(*e.limit);
        if (e.offset) inner += " OFFSET " + std::to_string(*e.offset);
        // A to-one embed gives the first matching row's object, or NULL when none matches.
        if (e.to_one) {
            std::string value = e.select.keyed ? "_s." + std::string(row_column) : "row_to_json(_s)";
            return "(SELECT " + value + " FROM (" + inner + ") AS _s LIMIT 1)";
        }
        // A to-many embed gives a JSON array, and '[]' rather than NULL when nothing matches.
        return "coalesce((SELECT json_agg(" + row_value("_s", e.select) + ") FROM (" + inner + ") AS _s), '[]'::json)";
    }

    std::string inner_join_filter(const std::string& parent, const PlanSelect& s) {
        std::string sql;
        for (std::size_t i = 0; i < s.embeds.size(); ++i) {
            const auto& e = s.embeds[i];
            if (!e.inner) continue;
            std::string alias = "\"_i" + std::to_string(i) + "\"";
            std::string where = join_condition(parent, alias, e);
            if (auto f = conjunction(alias, e.filters); !f.empty()) where += " AND " + f;
            // Each inner embed adds an EXISTS with the same join and filters under its own _i
            // alias, dropping parent rows that have no match; fields() still renders the embed
            // itself.
            sql += (sql.empty() ? "" : " AND ") + std::string("EXISTS (SELECT 1 FROM ") + table(*e.relation) + " AS " + alias +
                   " WHERE " + where + ")";
        }
        return sql;
    }

    std::string fields(const std::string& alias, const PlanSelect& s) {
        std::vector<std::pair<std::string, std::string>> items; // (output key, expression)
        for (const auto& f : s.fields) {
            if (f.column) {
                items.emplace_back(f.key ? *f.key : f.column->name, col(alias, *f.column));
            } else {
                const auto& e = s.embeds[f.embed];
                items.emplace_back(f.key ? *f.key : e.output_name, embed(alias, e, f.embed));
            }
        }
        // An empty select gives an empty object in keyed form; unkeyed, it gives an empty list, so
        // the rows have no columns and render as {}.
        if (items.empty()) return s.keyed ? std::string("'{}'::json AS ") + row_column : "";
        std::string sql;
        if (s.keyed) {
            // Each field takes two arguments of json_build_object, a bound key and its expression,
            // so 50 fields make 100 arguments.
            if (items.size() > 50) throw ApiError(400, "PGRST100", "at most 50 fields may be selected with aliases");
            for (auto& [key, expr] : items) sql += (sql.empty() ? "" : ", ") + bind(key) + "::text, " + expr;
            return "json_build_object(" + sql + ") AS " + row_column;
        }
        // Unkeyed, plain columns keep their own names, and embeds are renamed to their output
        // names.
        for (std::size_t i = 0; i < s.fields.size(); ++i) {
            const auto& f = s.fields[i];
            sql += (i ? ", " : "") + items[i].second;
            if (!f.column) sql += " AS " + quote_ident(s.embeds[f.embed].output_name);
        }
        return sql;
    }

    // The cap goes in as a bigint literal, not a parameter; its value comes from the Plan.
    std::string cap() const { return std::to_string(cap_bytes) + "::bigint"; }

    // The final select over a page of rows named _pgrst_page; a body past the cap stays in the database.
    std::string aggregate(const PlanSelect& s, const std::string& total) const {
        std::string row = row_value("_s", s);
        std::string fits = "octet_length(_a.b) <= " + cap();
        // The columns are t, n, b, f and the flag. The body and first element are NULL past the
        // cap, and the flag sits at index 4, where over_cap reads it.
        return "SELECT _a.t, _a.n, CASE WHEN " + fits + " THEN _a.b END, CASE WHEN " + fits + " THEN _a.f END, NOT (" + fits +
               ") FROM (SELECT " + total + " AS t, count(*) AS n, coalesce(json_agg(" + row +
               "), '[]'::json)::text AS b, (json_agg(" + row + ") -> 0)::text AS f FROM _pgrst_page AS _s) AS _a";
    }

    // One value's JSON text as the scalar shape's row.
    std::string scalar(const std::string& select) const {
        std::string fits = "octet_length(_v.v) <= " + cap();
        // A NULL value counts as fitting (coalesce to true), so the flag stays false and respond()
        // sends null.
        return "SELECT CASE WHEN " + fits + " THEN _v.v END, NOT coalesce(" + fits + ", true) FROM (" + select + ") AS _v(v)";
    }

    std::string where_clause(const std::string& alias, const Plan& p) {
        std::string where = conjunction(alias, p.filters);
        // Filters come first, then the EXISTS tests of inner embeds.
        if (auto inner = inner_join_filter(alias, p.select); !inner.empty()) where += (where.empty() ? "" : " AND ") + inner;
        return where.empty() ? "" : " WHERE " + where;
    }

    std::string page_tail(const Plan& p) {
        std::string sql = order("\"_r\"", p.order);
        if (p.limit) sql += " LIMIT " + std::to_string(*p.limit);
        // An offset of 0 writes no OFFSET clause.
        if (p.offset) sql += " OFFSET " + std::to_string(p.offset);
        return sql;
    }

    void read(const Plan& p) {
        const std::string r = "\"_r\"";
        std::string from = " FROM " + table(*p.relation) + " AS " + r;
        std::string where = where_clause(r, p);
        // Filters, order, limit and offset apply inside the page CTE, so the size check sees only
        // the page's rows.
        std::string page = "SELECT " + fields(r, p.select) + from + where + page_tail(p);
        // The count reuses the page's FROM and WHERE but not its limit and offset, giving the full
        // number of matches.
        std::string total = p.count ? "(SELECT count(*)" + from + where + ")" : "NULL::bigint";
        // The one-row left side keeps the total when the page is empty; a nested loop (the only join
        // possible on "true") keeps the page's order.
        std::string row = p.select.keyed ? "_s." + std::string(row_column) + "::text" : "row_to_json(_s)::text";
        st.shape = Statement::Shape::each;
        // The running size (each record and its comma) decides where the reply would pass the cap: the
        // record that passes it comes without its JSON, and none after it comes at all. OFFSET 0 keeps
        // each record's JSON built once, for its size and its text.
        std::string rows = "SELECT " + total + " AS t, " + row +
                           " AS r FROM (SELECT) AS _pgrst_one LEFT JOIN _pgrst_page AS _s ON true OFFSET 0";
        // Worked case: a cap of 10 and records of 4 bytes give running sizes 5, 10, 15 and 20.
        // Rows one and two keep their JSON. Row three passes the filter (15 - 5 = 10 <= 10) but
        // comes with NULL JSON and a true flag. Row four is dropped (20 - 5 = 15 > 10).
        std::string sized =
            "SELECT _o.t, _o.r, sum(octet_length(_o.r) + 1) OVER (ROWS UNBOUNDED PRECEDING) AS size FROM (" + rows + ") AS _o";
        // The empty page's row has a NULL record and a NULL size, so it passes the WHERE, and
        // coalesce turns its flag to false.
        st.sql = "WITH _pgrst_page AS (" + page + ") SELECT _w.t, CASE WHEN _w.size <= " + cap() +
                 " THEN _w.r END, coalesce(_w.size > " + cap() + ", false) FROM (" + sized +
                 ") AS _w WHERE _w.r IS NULL OR _w.size - octet_length(_w.r) - 1 <= " + cap();
    }

    std::string returning(const Plan& p, const std::string& write) {
        // Without a representation the bare write runs, and only its command count reaches the
        // reply.
        if (!p.representation) {
            st.shape = Statement::Shape::nothing;
            return write;
        }
        std::string page = "SELECT " + fields("\"_r\"", p.select) + " FROM _pgrst_write AS \"_r\"";
        // RETURNING every column lets the page select any column, and count(*) over the page
        // counts the rows written.
        return "_pgrst_write AS (" + write + " RETURNING \"_r\".*), _pgrst_page AS (" + page + ") " +
               aggregate(p.select, p.count ? "count(*)" : "NULL::bigint");
    }

    void insert(const Plan& p) {
        // Bound first, so the body is $1 and appears several times in the rows CTE without being
        // bound again.
        const std::string body = bind(p.body);
        std::string cols, values, updates;
        for (const Column* c : p.write_columns) {
            std::string name = quote_ident(c->name);
            cols += (cols.empty() ? "" : ", ") + name;
            std::string value = "(_pgrst_rows.p)." + name;
            // With missing_default, a key absent from the element takes the column's default,
            // while a key present with null writes NULL; the ? operator tests the bound key name.
            if (p.missing_default)
                value = "CASE WHEN _pgrst_rows.j ? " + bind(c->name) + "::text THEN " + value + " ELSE " +
                        (c->default_expr ? *c->default_expr : std::string("NULL")) + " END";
            values += (values.empty() ? "" : ", ") + value;
            updates += (updates.empty() ? "" : ", ") + name + " = EXCLUDED." + name;
        }
        // With no column named, the select yields empty rows and the table fills in every default.
        std::string write = "INSERT INTO " + table(*p.relation) + " AS \"_r\"" + (cols.empty() ? "" : " (" + cols + ")") +
                            " SELECT " + values + " FROM _pgrst_rows ORDER BY _pgrst_rows.n";
        // ON CONFLICT targets the planned conflict columns. Ignore, or a write with no columns to
        // update, gives DO NOTHING; otherwise every written column takes its EXCLUDED value.
        if (p.resolution != Prefer::Resolution::none) {
            std::string target;
            for (const Column* c : p.conflict_columns) target += (target.empty() ? "" : ", ") + quote_ident(c->name);
            write += " ON CONFLICT (" + target + ")";
            write += p.resolution == Prefer::Resolution::ignore || updates.empty() ? " DO NOTHING" : " DO UPDATE SET " + updates;
        }
        // A single object is wrapped into a one-element array. Each element becomes a row of the
        // table's type, keeping its JSON for the key test and its ordinal for the insert order.
        std::string rows = "_pgrst_rows AS (SELECT jsonb_populate_record(NULL::" + table(*p.relation) +
                           ", e.j) AS p, e.j AS j, e.n AS n FROM jsonb_array_elements(CASE WHEN jsonb_typeof(" + body +
                           "::jsonb) = 'array' THEN " + body + "::jsonb ELSE jsonb_build_array(" + body +
                           "::jsonb) END) WITH ORDINALITY AS e(j, n))";
        std::string rest = returning(p, write);
        // The rows CTE is followed by a space when the bare INSERT comes next, and by a comma when
        // more CTEs follow.
        st.sql = "WITH " + rows + (st.shape == Statement::Shape::nothing ? " " : ", ") + rest;
    }

    void update(const Plan& p) {
        // With nothing to set, no row is touched. With a representation the reply is a fixed row
        // in the aggregate's five columns (no total, 0 rows, '[]', no first, not over the cap);
        // without one it is a select with no rows.
        if (p.write_columns.empty()) {
            st.shape = p.representation ? Statement::Shape::rows : Statement::Shape::nothing;
            st.sql = p.representation ? "SELECT NULL::bigint, 0::bigint, '[]', NULL::text, false" : "SELECT WHERE false";
            return;
        }
        const std::string body = bind(p.body);
        std::string sets;
        for (const Column* c : p.write_columns)
            sets += (sets.empty() ? "" : ", ") + quote_ident(c->name) + " = (_pgrst_body.p)." + quote_ident(c->name);
        // The body is one record shared by every matched row; the FROM adds its single row to
        // each.
        std::string write =
            "UPDATE " + table(*p.relation) + " AS \"_r\" SET " + sets + " FROM _pgrst_body" + where_clause("\"_r\"", p);
        std::string head =
            "_pgrst_body AS (SELECT jsonb_populate_record(NULL::" + table(*p.relation) + ", " + body + "::jsonb) AS p)";
        std::string rest = returning(p, write);
        st.sql = "WITH " + head + (st.shape == Statement::Shape::nothing ? " " : ", ") + rest;
    }

    void remove(const Plan& p) {
        std::string write = "DELETE FROM " + table(*p.relation) + " AS \"_r\"" + where_clause("\"_r\"", p);
        std::string rest = returning(p, write);
        // A DELETE has no leading CTE, so WITH is needed only when returning() begins one.
        st.sql = st.shape == Statement::Shape::nothing ? rest : "WITH " + rest;
    }

    void call(const Plan& p) {
        const Function& fn = *p.function;
        std::string args_from, call_args;
        if (!p.arguments.empty()) {
            std::string defs;
            for (const FunctionArg* a : p.arguments) {
                defs += (defs.empty() ? "" : ", ") + quote_ident(a->name) + " " + a->type;
                // Named notation lets arguments left out of the plan take their defaults, whatever
                // their position.
                call_args += (call_args.empty() ? "" : ", ") + quote_ident(a->name) + " => _pgrst_a." + quote_ident(a->name);
            }
            // jsonb_to_record reads each planned argument from the bound body under its catalog
            // name and type.
            args_from = "jsonb_to_record(" + bind(p.body) + "::jsonb) AS _pgrst_a(" + defs + ")";
        }
        std::string invocation = "\"public\"." + quote_ident(fn.name) + "(" + call_args + ")";
        std::string from_args = args_from.empty() ? "" : " FROM " + args_from;
        if (fn.returns == Function::Returns::nothing) {
            st.shape = Statement::Shape::nothing;
            st.sql = "SELECT " + invocation + from_args;
        } else if (fn.returns == Function::Returns::scalar && !fn.returns_set) {
            st.shape = Statement::Shape::scalar;
            // The single value goes through to_json, so its text is valid JSON for the reply.
            st.sql = scalar("SELECT to_json(" + invocation + ")::text" + from_args);
        } else if (fn.returns == Function::Returns::scalar) {
            st.shape = Statement::Shape::scalar;
            // A set of scalars runs as a LATERAL source after the arguments record. Limit and
            // offset cut it before json_agg, which gives '[]' for no rows.
            std::string source = (args_from.empty() ? "" : args_from + ", LATERAL ") + invocation + " AS _v(v)";
            std::string limit = p.limit ? " LIMIT " + std::to_string(*p.limit) : "";
            st.sql = scalar("SELECT coalesce(json_agg(_p.v), '[]'::json)::text FROM (SELECT _v.v FROM " + source + limit +
                            (p.offset ? " OFFSET " + std::to_string(p.offset) : "") + ") AS _p");
        } else {
            const std::string r = "\"_r\"";
            std::string source = (args_from.empty() ? "" : args_from + ", LATERAL ") + invocation + " AS " + r;
            std::string where = where_clause(r, p);
            std::string page = "SELECT " + fields(r, p.select) + " FROM _pgrst_source AS " + r + where + page_tail(p);
            std::string total = p.count ? "(SELECT count(*) FROM _pgrst_source AS " + r + where + ")" : "NULL::bigint";
            // MATERIALIZED makes the function's rows computed once and shared by the page and the
            // count.
            st.sql = "WITH _pgrst_source AS MATERIALIZED (SELECT " + r + ".* FROM " + source + "), _pgrst_page AS (" + page +
                     ") " + aggregate(p.select, total);
        }
    }
};

} // namespace

Statement render(const Plan& plan) {
    // The cap is taken from the plan; the Statement starts empty, and each action method fills in
    // its sql and params.
    Renderer r{{}, plan.max_reply_bytes};
    switch (plan.action) {
        case Plan::Action::read: r.read(plan); break;
        case Plan::Action::insert: r.insert(plan); break;
        case Plan::Action::update: r.update(plan); break;
        case Plan::Action::remove: r.remove(plan); break;
        case Plan::Action::call: r.call(plan); break;
    }
    return std::move(r.st);
}

} // namespace vantry::rest

#pragma once
// The schema cache: what the catalog says about the exposed schema. Every identifier that reaches SQL
// is one of the strings held here, never text from a request.
#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantry::rest {

struct Column {
    std::string name;
    std::string type; // as format_type() spells it, e.g. "text[]"
    bool nullable = true;
    std::optional<std::string> default_expr; // catalog text of the column default
    bool generated = false;                  // computed by the table: never written
};

struct Relation {
    std::string name;
    bool is_view = false;
    std::vector<Column> columns;
    std::vector<std::string> primary_key;
    std::vector<std::vector<std::string>> unique_keys; // primary key included

    const Column* column(std::string_view n) const {
        for (const auto& c : columns)
            if (c.name == n) return &c;
        return nullptr;
    }
    bool is_unique(const std::vector<std::string>& cols) const;
};

struct ForeignKey {
    std::string name;
    std::string from_table;
    std::vector<std::string> from_columns;
    std::string to_table;
    std::vector<std::string> to_columns;
};

struct FunctionArg {
    std::string name;
    std::string type;
    bool has_default = false;
};

struct Function {
    enum class Returns { scalar, composite, nothing };
    std::string name;
    std::vector<FunctionArg> args; // input arguments in order
    bool returns_set = false;
    Returns returns = Returns::scalar;
    Relation result; // columns of a composite result (name = function name)
};

class SchemaCache {
public:
    std::map<std::string, Relation, std::less<>> relations;
    std::vector<ForeignKey> foreign_keys;
    std::multimap<std::string, Function, std::less<>> functions;

    const Relation* relation(std::string_view name) const {
        auto it = relations.find(name);
        return it == relations.end() ? nullptr : &it->second;
    }
};

} // namespace vantry::rest

/*
 * Files every registered feed's bindings by table, under one mutex, so a changed row is matched
 * only against bindings that might care. Each binding goes under the column and keys of its first
 * usable "eq" condition, or into the table's scanned list when it has none. add and remove both
 * recompute that place with place_of, so they file and unfile the binding in the same spot.
 * candidates checks the exact table entry and the schema-wide entry, then returns each feed with
 * its matched binding indexes.
 */
#include <algorithm>

#include "realtime/realtime.h"

namespace vantry::realtime {

using json = nlohmann::json;

// Only the first "eq" condition whose first value yields any equality key is indexed; the
// binding's other conditions are not checked here. With no such condition, column stays null and
// the binding is scanned for every row of its table.
FeedIndex::Place FeedIndex::place_of(const Binding& b) {
    Place place{table_key(b.schema, b.table), nullptr, {}};
    for (const auto& c : b.conditions) {
        if (c.op != "eq") continue;
        auto keys = equality_keys(c.values.front());
        if (keys.empty()) continue;
        place.column = &c.column;
        place.keys = std::move(keys);
        break;
    }
    return place;
}

void FeedIndex::add(std::shared_ptr<const Feed> feed) {
    if (!feed || feed->bindings.empty()) return;
    std::lock_guard lock(mutex_);
    const Feed* at = feed.get();
    // Feeds are keyed by raw pointer, so adding the same feed twice does nothing and its bindings
    // are never filed twice.
    if (!feeds_.emplace(at, std::move(feed)).second) return;
    for (std::size_t i = 0; i < at->bindings.size(); ++i) {
        auto place = place_of(at->bindings[i]);
        Table& table = tables_[place.table];
        // Counts bindings per table, so remove can drop the table entry once its last binding is
        // gone.
        ++table.bindings;
        if (!place.column) {
            table.scanned[at].push_back(i);
            continue;
        }
        auto& values = table.by_value[*place.column];
        // A binding is filed under each of its keys; candidates later merges indexes reached
        // through more than one key.
        for (auto& key : place.keys) values[key][at].push_back(i);
    }
}

void FeedIndex::remove(const Feed* feed) {
    std::lock_guard lock(mutex_);
    auto it = feeds_.find(feed);
    if (it == feeds_.end()) return;
    for (const auto& b : feed->bindings) {
        auto place = place_of(b);
        auto table = tables_.find(place.table);
        if (table == tables_.end()) continue;
        if (!place.column) {
            table->second.scanned.erase(feed);
        } else if (auto values = table->second.by_value.find(*place.column); values != table->second.by_value.end()) {
            for (auto& key : place.keys)
                if (auto members = values->second.find(key); members != values->second.end()) {
                    members->second.erase(feed);
                    // Empty maps are pruned so lookups do not walk dead entries.
                    if (members->second.empty()) values->second.erase(members);
                }
            if (values->second.empty()) table->second.by_value.erase(values);
        }
        if (--table->second.bindings == 0) tables_.erase(table);
    }
    feeds_.erase(it); // last: `feed` may be freed here
}

std::vector<FeedIndex::Candidate> FeedIndex::candidates(const std::string& schema, const std::string& table, const json& row,
                                                        const json& old) const {
    std::unordered_map<const Feed*, std::vector<std::size_t>> found;
    auto take = [&](const Members& members) {
        for (const auto& [feed, indexes] : members) {
            auto& into = found[feed];
            into.insert(into.end(), indexes.begin(), indexes.end());
        }
    };
    std::lock_guard lock(mutex_);
    // The second key, with an empty table name, holds bindings that cover every table in the
    // schema.
    for (const auto& key : {table_key(schema, table), table_key(schema, "")}) {
        auto entry = tables_.find(key);
        if (entry == tables_.end()) continue;
        take(entry->second.scanned);
        if (entry->second.by_value.empty()) continue;
        // Looked up by the row's own columns: the row has few, while bindings may name any number.
        for (const json* image : {&row, &old}) {
            if (!image->is_object()) continue;
            for (auto cell = image->begin(); cell != image->end(); ++cell) {
                auto values = entry->second.by_value.find(cell.key());
                if (values == entry->second.by_value.end()) continue;
                // Each cell yields one equality key, looked up among the keys filed under that
                // column. Both the new and the old image are tried, so a row whose value changed
                // still reaches bindings on its former value.
                if (auto members = values->second.find(equality_key(cell.value())); members != values->second.end())
                    take(members->second);
            }
        }
    }
    std::vector<Candidate> out;
    out.reserve(found.size());
    for (auto& [feed, indexes] : found) {
        std::sort(indexes.begin(), indexes.end());
        // Merges indexes found through several keys, images or table entries; for example {3,1,3}
        // becomes {1,3}.
        indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
        out.push_back({feeds_.at(feed), std::move(indexes)});
    }
    return out;
}

bool FeedIndex::listens_to(const std::string& schema, const std::string& table) const {
    std::lock_guard lock(mutex_);
    return tables_.count(table_key(schema, table)) || tables_.count(table_key(schema, ""));
}

std::size_t FeedIndex::feeds() const {
    std::lock_guard lock(mutex_);
    return feeds_.size();
}

} // namespace vantry::realtime

#pragma once
// Task suggestions from a free description: the built-in, offline suggester and the checks that any
// suggestion list (ours or a model's) must pass before it is sent.
#include <nlohmann/json.hpp>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantry::api {

inline constexpr std::array<std::string_view, 5> default_categories{"Self-Care", "Business", "Home", "Personal", "Health"};
inline constexpr std::array<std::string_view, 3> urgencies{"Low", "Medium", "High"};
inline constexpr std::array<std::string_view, 3> default_frequencies{"One-time", "Daily", "Weekly"};

inline constexpr std::size_t min_suggestions = 5;
inline constexpr std::size_t max_suggestions = 10;
inline constexpr std::size_t max_name_bytes = 120;

enum class Kind { tasks, checklist };

struct GenerateRequest {
    Kind kind = Kind::tasks;
    std::string prompt;
    std::string event_name; // checklists only; may be empty
};

struct Suggestion {
    std::string name;
    std::string category;
    std::string urgency;
    std::string frequency;
};

nlohmann::json to_json(const std::vector<Suggestion>& suggestions);

// A description is usable when it holds at least one word of two or more letters.
bool is_usable_description(std::string_view text);

// Deterministic: the same request always gives the same list, 5 to 10 items with unique names.
// The request must be usable (is_usable_description on the prompt).
std::vector<Suggestion> builtin_suggestions(const GenerateRequest& request);

// Cuts an untrusted list (e.g. a model's JSON) to the reply's contract: names trimmed, cleaned and
// unique, other values mapped onto the canonical ones, at most 10 items. nullopt when fewer than 5
// usable items remain or the value is not a list of objects.
std::optional<std::vector<Suggestion>> validate_suggestions(const nlohmann::json& list, Kind kind);

} // namespace vantry::api

/*
 * Checks the suggestion lists that builtin_suggestions builds from a description and those that
 * validate_suggestions keeps from an untrusted JSON value. Both results are turned into JSON with
 * to_json and held to one contract by expect_contract: 5 to 10 entries, non-empty names that are
 * unique after ASCII case folding, and category, urgency and frequency taken from
 * default_categories, urgencies and default_frequencies. The built-in cases also check for a
 * topical word, for a category, that checklist items are one-time, and that a second call gives
 * the same names. The validation cases trace how odd values are mapped, junk dropped and long
 * names cut.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "api/api.h"

using namespace vantry::api;

namespace {

// Linear search of a fixed array of string_views for a std::string. The size parameter lets the
// helper take any of the three value arrays whatever their lengths.
template <std::size_t N>
bool one_of(const std::array<std::string_view, N>& values, const std::string& v) {
    return std::find(values.begin(), values.end(), v) != values.end();
}

// A failed ASSERT here returns only from this helper, not from the calling test. "what" labels
// every message with the case being checked.
void expect_contract(const nlohmann::json& list, const std::string& what) {
    ASSERT_TRUE(list.is_array()) << what;
    EXPECT_GE(list.size(), 5u) << what;
    EXPECT_LE(list.size(), 10u) << what;
    std::set<std::string> names;
    for (const auto& s : list) {
        ASSERT_TRUE(s["name"].is_string()) << what;
        auto name = s["name"].get<std::string>();
        EXPECT_FALSE(name.empty()) << what;
        // Each byte is lower-cased with std::tolower before insertion, so "Walk the dog" and "walk
        // the DOG" collide as duplicates.
        std::string folded = name;
        for (auto& c : folded) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_TRUE(names.insert(folded).second) << what << ": duplicate " << name;
        // The three fields must equal one of the listed values exactly, case included.
        EXPECT_TRUE(one_of(default_categories, s["category"].get<std::string>())) << what << ": " << s.dump();
        EXPECT_TRUE(one_of(urgencies, s["urgency"].get<std::string>())) << what << ": " << s.dump();
        EXPECT_TRUE(one_of(default_frequencies, s["frequency"].get<std::string>())) << what << ": " << s.dump();
    }
}

// Appends each name followed by "|", so {"A","B"} gives "A|B|". The result serves both for the
// word search and for comparing two runs.
std::string joined_names(const std::vector<Suggestion>& list) {
    std::string all;
    for (auto& s : list) all += s.name + "|";
    return all;
}

} // namespace

// expect_in_names and expect_category are optional: an empty string skips that check. event_name
// is set only for checklist rows.
TEST(BuiltinSuggester, EveryDescriptionGetsACanonicalUniqueList) {
    struct Case {
        Kind kind;
        const char* prompt;
        const char* event_name;
        const char* expect_in_names; // a word a useful answer mentions
        const char* expect_category; // a category one suggestion carries ("" = any)
    };
    std::vector<Case> cases{
        {Kind::tasks,
         "I run a small business from home, I'm trying to work out three times a week, and I never "
         "make time to slow down",
         "", "workout", "Business"},
        {Kind::tasks, "Lots of client meetings and deadlines at the office", "", "inbox", "Business"},
        {Kind::tasks, "I want to eat healthier and sleep better", "", "water", "Health"},
        {Kind::tasks, "My flat is a mess and the laundry piles up", "", "laundry", "Home"},
        {Kind::tasks, "Exams in June, I need to study for university", "", "study", "Personal"},
        {Kind::tasks, "Feeling stressed and burned out, I need to relax", "", "Meditate", "Self-Care"},
        {Kind::tasks, "Planning a trip to Lisbon in May", "", "passport", ""},
        {Kind::tasks, "zxqv plorb wibble", "", "", ""},         // nothing we know: a general start
        {Kind::tasks, "Ich möchte gesünder leben", "", "", ""}, // other languages still get a list
        {Kind::tasks, "work work work work work work", "", "", "Business"},
        {Kind::checklist, "a surprise party with friends", "Anna's birthday", "cake", ""},
        {Kind::checklist, "small ceremony in the garden", "Our wedding", "venue", ""},
        {Kind::checklist, "two weeks abroad", "Summer trip", "passport", ""},
        {Kind::checklist, "something nice", "Team day", "date", ""}, // any occasion
    };
    for (const auto& c : cases) {
        GenerateRequest request{c.kind, c.prompt, c.event_name};
        auto list = builtin_suggestions(request);
        std::string what = c.prompt;
        expect_contract(to_json(list), what);
        auto names = joined_names(list);
        // Both the joined names and the wanted word are lower-cased, so the word may sit inside
        // any one suggestion in any case. For example, "Meditate" matches a name containing
        // "meditate".
        if (*c.expect_in_names) {
            std::string lowered = names;
            for (auto& ch : lowered) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            std::string wanted = c.expect_in_names;
            for (auto& ch : wanted) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            EXPECT_NE(lowered.find(wanted), std::string::npos) << what << " -> " << names;
        }
        if (*c.expect_category) {
            EXPECT_TRUE(std::any_of(list.begin(), list.end(), [&](auto& s) { return s.category == c.expect_category; })) << what;
        }
        // Checklist items are for a single occasion, so every one must have the frequency
        // "One-time".
        if (c.kind == Kind::checklist) {
            for (auto& s : list) EXPECT_EQ(s.frequency, "One-time") << what;
        }
        // Deterministic: asking again gives the same list.
        EXPECT_EQ(joined_names(builtin_suggestions(request)), names) << what;
    }
}

TEST(BuiltinSuggester, MixesTopicsOfAMixedDescription) {
    // The prompt names work, a gym routine and a messy house. Business, Health and Home must all
    // appear together among the returned categories.
    auto list = builtin_suggestions({Kind::tasks, "Busy job, gym three times a week, and a messy house", ""});
    std::set<std::string> categories;
    for (auto& s : list) categories.insert(s.category);
    EXPECT_TRUE(categories.count("Business") && categories.count("Health") && categories.count("Home")) << joined_names(list);
}

// The list opens with six odd entries and then 12 good ones. Trace: "  Walk\n the dog  " is
// trimmed and its inner whitespace collapsed, and Pets/Urgent/Monthly map to
// Personal/Medium/One-time. "walk the DOG" is a case-folded duplicate, the empty name, the bare 42
// and the object without a name are dropped, and "Stretch" keeps its values with the capitals
// restored.
TEST(ValidateSuggestions, CutsUntrustedListsToTheContract) {
    auto item = [](std::string name, std::string category = "Health", std::string urgency = "High",
                   std::string frequency = "Daily") {
        return nlohmann::json{{"name", name}, {"category", category}, {"urgency", urgency}, {"frequency", frequency}};
    };
    // Odd values are mapped, duplicates and junk dropped, the list cut to ten.
    auto list = nlohmann::json::array({item("  Walk\n the dog  ", "Pets", "Urgent", "Monthly"), item("walk the DOG"), item(""),
                                       nlohmann::json(42), nlohmann::json{{"category", "Home"}},
                                       item("Stretch", "health", "low", "weekly")});
    for (int i = 0; i < 12; ++i) list.push_back(item("Task " + std::to_string(i)));
    auto valid = validate_suggestions(list, Kind::tasks);
    ASSERT_TRUE(valid);
    expect_contract(to_json(*valid), "model list");
    // The two surviving odd entries plus the first 8 of the 12 "Task" items make the ten, and
    // input order is kept.
    EXPECT_EQ(valid->size(), 10u);
    EXPECT_EQ((*valid)[0].name, "Walk the dog");
    EXPECT_EQ((*valid)[0].category, "Personal");
    EXPECT_EQ((*valid)[0].urgency, "Medium");
    EXPECT_EQ((*valid)[0].frequency, "One-time");
    EXPECT_EQ((*valid)[1].name, "Stretch");
    EXPECT_EQ((*valid)[1].category, "Health");
    EXPECT_EQ((*valid)[1].urgency, "Low");
    EXPECT_EQ((*valid)[1].frequency, "Weekly");

    // A very long name is cut on a character boundary.
    auto long_list = nlohmann::json::array({item(std::string(118, 'x') + "ééé")});
    // In UTF-8 each é takes two bytes, so the long name is 124 bytes. The five extra items bring
    // the list up to the minimum of five usable entries.
    for (int i = 0; i < 5; ++i) long_list.push_back(item("Task " + std::to_string(i)));
    auto cut = validate_suggestions(long_list, Kind::tasks);
    ASSERT_TRUE(cut);
    EXPECT_LE((*cut)[0].name.size(), max_name_bytes);
    // By default nlohmann's dump throws on invalid UTF-8, so reaching the check at all shows that
    // the cut did not split an é.
    EXPECT_FALSE(nlohmann::json((*cut)[0].name).dump().empty()); // still valid UTF-8

    // Too few usable items, or not a list at all: refused.
    EXPECT_FALSE(validate_suggestions(nlohmann::json::array({item("a b"), item("c d")}), Kind::tasks));
    // Two usable items fall below the minimum, and a lone object is not an array. Both calls give
    // a result that tests false.
    EXPECT_FALSE(validate_suggestions(nlohmann::json{{"name", "x"}}, Kind::tasks));
}

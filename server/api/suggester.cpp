#include "api/suggester.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace vantry::api {
namespace {

struct Item {
    std::string_view name;
    std::string_view urgency;
    std::string_view frequency;
};

struct Topic {
    std::string_view category;           // category of its task suggestions
    bool event;                          // offers a checklist for an occasion
    std::vector<std::string_view> words; // a trailing '*' matches any ending
    std::vector<Item> items;
};

const std::vector<Topic>& topics() {
    static const std::vector<Topic> table{
        {"Business",
         false,
         {"work",       "working", "job",   "office",    "business", "company",   "client*",       "customer*",     "meeting*",
          "project*",   "career",  "boss",  "manager",   "startup",  "deadline*", "email*",        "inbox",         "team",
          "colleague*", "shop",    "store", "freelanc*", "sales",    "invoice*",  "entrepreneur*", "presentation*", "report*"},
         {{"Plan tomorrow's top three priorities", "High", "Daily"},
          {"Block two hours of focused work", "High", "Daily"},
          {"Clear the inbox", "Medium", "Daily"},
          {"Follow up with clients awaiting a reply", "High", "Weekly"},
          {"Review the week's goals and deadlines", "Medium", "Weekly"},
          {"Send outstanding invoices", "Medium", "Weekly"},
          {"Update the project task list", "Medium", "Weekly"},
          {"Tidy the desk and work files", "Low", "Weekly"}}},
        {"Health",
         false,
         {"gym",     "workout*", "exercis*", "fitness",  "fit",       "run",       "runs",   "running", "jog*",   "walk",
          "walking", "swim*",    "yoga",     "pilates",  "cycling",   "bike",      "sport*", "muscle*", "cardio", "weight",
          "diet",    "eat",      "eating",   "healthy",  "healthier", "health",    "doctor", "dentist", "medic*", "sleep*",
          "hydrat*", "steps",    "marathon", "training", "stretch*",  "nutrition", "energy"},
         {{"Go for a 30-minute workout", "High", "Weekly"},
          {"Drink eight glasses of water", "Medium", "Daily"},
          {"Take a brisk walk outside", "Medium", "Daily"},
          {"Plan healthy meals for the week", "Medium", "Weekly"},
          {"Go to bed at the same time each night", "Medium", "Daily"},
          {"Stretch for ten minutes", "Low", "Daily"},
          {"Book a check-up with the doctor", "Medium", "One-time"},
          {"Log today's workout and how it felt", "Low", "Daily"}}},
        {"Home",
         false,
         {"home",    "house",      "flat",      "apartment", "clean*", "tidy*",   "laundry",  "dishes",
          "kitchen", "cook*",      "groceries", "grocery",   "chores", "garden*", "plants",   "repair*",
          "fix",     "declutter*", "room",      "rooms",     "bills",  "rent",    "mortgage", "household"},
         {{"Do a 15-minute tidy-up", "Medium", "Daily"},
          {"Make the grocery list", "Medium", "Weekly"},
          {"Run a load of laundry", "Medium", "Weekly"},
          {"Check and pay the bills that are due", "High", "Weekly"},
          {"Wipe down the kitchen", "Low", "Daily"},
          {"Take out the bins", "Medium", "Weekly"},
          {"Water the plants", "Low", "Weekly"},
          {"Declutter one drawer or shelf", "Low", "Weekly"}}},
        {"Personal",
         false,
         {"study*",   "school",      "university", "uni",      "college",  "class",   "classes", "course*",  "exam*",
          "homework", "assignment*", "essay*",     "thesis",   "lecture*", "learn*",  "revise",  "revision", "student",
          "degree",   "language",    "languages",  "practise", "practice", "reading", "tutor*"},
         {{"Do a 45-minute focused study session", "High", "Daily"},
          {"Review today's notes", "Medium", "Daily"},
          {"Plan the week's study schedule", "Medium", "Weekly"},
          {"Start the next assignment early", "High", "One-time"},
          {"Do a practice test", "Medium", "Weekly"},
          {"Make flashcards for the key topics", "Low", "Weekly"},
          {"Read one chapter", "Low", "Daily"},
          {"Write down questions for the next class", "Low", "Weekly"}}},
        {"Self-Care",
         false,
         {"stress*", "relax*",    "rest",      "calm",     "slow",   "burnout",  "burn",     "burned",
          "tired",   "exhausted", "anxious",   "anxiety",  "mental", "meditat*", "mindful*", "journal*",
          "break",   "breaks",    "self",      "selfcare", "hobby",  "hobbies",  "unwind",   "overwhelm*",
          "peace",   "breathe",   "breathing", "therapy",  "quiet",  "bath",     "recharge"},
         {{"Take a ten-minute walk without your phone", "Medium", "Daily"},
          {"Meditate for five minutes", "Medium", "Daily"},
          {"Block an evening just for yourself", "High", "Weekly"},
          {"Switch off screens an hour before bed", "Medium", "Daily"},
          {"Write three lines in a journal", "Low", "Daily"},
          {"Take a proper lunch break", "Medium", "Daily"},
          {"Spend an hour on a hobby you enjoy", "Low", "Weekly"},
          {"Call a friend to catch up", "Low", "Weekly"}}},
        {"Personal",
         false,
         {"family", "kids", "kid", "children", "child", "son", "daughter", "partner", "wife", "husband", "parents", "mum", "mom",
          "dad", "friends", "friend", "social", "baby"},
         {{"Plan a family dinner together", "Medium", "Weekly"},
          {"Check the kids' schedules for the week", "Medium", "Weekly"},
          {"Call your parents", "Low", "Weekly"},
          {"Plan a date night", "Low", "Weekly"},
          {"Reply to messages from friends", "Low", "Daily"},
          {"Put family birthdays in the calendar", "Low", "One-time"}}},
        {"Personal",
         false,
         {"money", "budget*", "saving*", "save", "finance*", "financial", "expense*", "spend*", "debt", "debts", "tax", "taxes",
          "invest*", "bank", "salary", "pay"},
         {{"Set a monthly budget", "High", "One-time"},
          {"Review this week's spending", "Medium", "Weekly"},
          {"Move money into savings", "Medium", "Weekly"},
          {"Cancel unused subscriptions", "Medium", "One-time"},
          {"Check account balances", "Low", "Weekly"},
          {"Gather receipts for taxes", "Low", "One-time"}}},
        {"Business",
         false,
         {"interview*", "resume", "cv", "hiring", "application*", "apply", "applying", "recruit*", "linkedin"},
         {{"Update your CV", "High", "One-time"},
          {"Apply to two roles", "High", "Weekly"},
          {"Prepare answers for common interview questions", "Medium", "One-time"},
          {"Research the companies you applied to", "Medium", "Weekly"},
          {"Follow up on open applications", "Medium", "Weekly"},
          {"Reach out to a contact in the field", "Low", "Weekly"}}},
        {"Personal",
         true,
         {"birthday*", "bday", "party", "parties", "anniversary", "cake"},
         {{"Set the date and time of the party", "High", "One-time"},
          {"Draw up the guest list", "High", "One-time"},
          {"Send the invitations", "High", "One-time"},
          {"Plan food and drinks", "Medium", "One-time"},
          {"Order or bake the cake", "Medium", "One-time"},
          {"Choose a present", "Medium", "One-time"},
          {"Buy decorations", "Low", "One-time"},
          {"Make a music playlist", "Low", "One-time"}}},
        {"Personal",
         true,
         {"wedding*", "marry", "marriage", "married", "engaged", "engagement", "bride", "groom", "ceremony", "reception",
          "honeymoon"},
         {{"Set the wedding budget", "High", "One-time"},
          {"Book the venue", "High", "One-time"},
          {"Draft the guest list", "High", "One-time"},
          {"Send save-the-dates", "Medium", "One-time"},
          {"Book the photographer", "Medium", "One-time"},
          {"Choose the caterer", "Medium", "One-time"},
          {"Arrange outfits and fittings", "Medium", "One-time"},
          {"Confirm final numbers with the venue", "High", "One-time"},
          {"Plan the order of the ceremony", "Low", "One-time"}}},
        {"Personal",
         true,
         {"trip*", "travel*", "holiday*", "vacation*", "flight*", "fly", "flying", "journey", "abroad", "tour*", "beach",
          "camping", "hotel*", "passport", "roadtrip", "backpack*", "getaway", "weekend"},
         {{"Check passports and travel documents", "High", "One-time"},
          {"Book flights or transport", "High", "One-time"},
          {"Book accommodation", "High", "One-time"},
          {"Buy travel insurance", "Medium", "One-time"},
          {"Make a packing list", "Medium", "One-time"},
          {"Plan the itinerary", "Medium", "One-time"},
          {"Arrange care for pets and plants", "Low", "One-time"},
          {"Download offline maps", "Low", "One-time"},
          {"Get some local currency", "Low", "One-time"}}},
        {"Home",
         true,
         {"moving", "relocat*", "movers", "boxes", "removal*"},
         {{"Book the movers or a van", "High", "One-time"},
          {"Update your address with the bank and post office", "High", "One-time"},
          {"Set up utilities at the new place", "High", "One-time"},
          {"Collect boxes and packing tape", "Medium", "One-time"},
          {"Pack one room at a time", "Medium", "One-time"},
          {"Label the boxes by room", "Low", "One-time"},
          {"Clean the old place", "Medium", "One-time"},
          {"Hand over the keys", "Medium", "One-time"}}},
        {"Personal",
         true,
         {"event", "events", "conference", "meetup", "dinner", "gathering", "celebration", "celebrate", "festival", "concert",
          "graduation", "reunion", "shower", "launch", "fundraiser", "picnic", "barbecue", "bbq"},
         {{"Confirm the date and time", "High", "One-time"},
          {"Set a budget", "High", "One-time"},
          {"Make the guest list", "High", "One-time"},
          {"Book the venue", "High", "One-time"},
          {"Send the invitations", "Medium", "One-time"},
          {"Plan food and drinks", "Medium", "One-time"},
          {"Plan how everyone gets there", "Low", "One-time"},
          {"Confirm who is coming a week before", "Medium", "One-time"},
          {"Pack what you need to bring", "Low", "One-time"}}},
    };
    return table;
}

// Used when a description names nothing we know: a balanced start for any week.
const std::vector<std::pair<std::string_view, Item>>& general_tasks() {
    static const std::vector<std::pair<std::string_view, Item>> list{
        {"Personal", {"Plan tomorrow's top three priorities", "High", "Daily"}},
        {"Personal", {"Review the week ahead", "Medium", "Weekly"}},
        {"Health", {"Take a short walk outside", "Medium", "Daily"}},
        {"Home", {"Do a 15-minute tidy-up", "Low", "Daily"}},
        {"Self-Care", {"Take ten minutes just for yourself", "Medium", "Daily"}},
        {"Personal", {"Write down what keeps slipping", "Low", "One-time"}},
        {"Health", {"Go to bed at the same time each night", "Medium", "Daily"}},
    };
    return list;
}

bool is_word_byte(unsigned char c) { return std::isalnum(c) || c >= 0x80; }

std::vector<std::string> words_of(std::string_view text) {
    std::vector<std::string> words;
    std::string current;
    for (unsigned char c : text) {
        if (is_word_byte(c)) {
            current.push_back(static_cast<char>(c < 0x80 ? std::tolower(c) : c));
        } else if (!current.empty()) {
            words.push_back(std::move(current));
            current.clear();
        }
    }
    if (!current.empty()) words.push_back(std::move(current));
    // "work out" is exercise, not work.
    for (std::size_t i = 0; i + 1 < words.size(); ++i)
        if ((words[i] == "work" || words[i] == "working") && words[i + 1] == "out") words[i] = "workout";
    return words;
}

bool matches(std::string_view keyword, const std::string& word) {
    if (!keyword.empty() && keyword.back() == '*') {
        keyword.remove_suffix(1);
        return word.size() >= keyword.size() && std::string_view(word).substr(0, keyword.size()) == keyword;
    }
    return word == keyword;
}

int score(const Topic& topic, const std::vector<std::string>& words) {
    int hits = 0;
    for (const auto& word : words)
        for (auto keyword : topic.words)
            if (matches(keyword, word)) {
                ++hits;
                break;
            }
    return hits;
}

std::string lower(std::string_view text) {
    std::string out(text);
    for (auto& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

template <std::size_t N>
std::optional<std::string> canonical(const std::array<std::string_view, N>& values, std::string_view text) {
    auto wanted = lower(text);
    for (auto value : values)
        if (lower(value) == wanted) return std::string(value);
    return std::nullopt;
}

std::string trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return std::string(text);
}

// Control characters become spaces, runs of spaces collapse, and the text is cut on a UTF-8 boundary.
std::string clean_name(std::string_view raw) {
    std::string out;
    for (unsigned char c : raw) {
        bool space = c < 0x20 || c == 0x7f || c == ' ';
        if (space) {
            if (!out.empty() && out.back() != ' ') out.push_back(' ');
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    out = trim(out);
    if (out.size() > max_name_bytes) {
        std::size_t cut = max_name_bytes;
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
        out = trim(std::string_view(out).substr(0, cut));
    }
    return out;
}

} // namespace

nlohmann::json to_json(const std::vector<Suggestion>& suggestions) {
    auto list = nlohmann::json::array();
    for (const auto& s : suggestions)
        list.push_back({{"name", s.name}, {"category", s.category}, {"urgency", s.urgency}, {"frequency", s.frequency}});
    return list;
}

bool is_usable_description(std::string_view text) {
    int letters = 0;
    for (unsigned char c : text) {
        if (std::isalpha(c) || c >= 0x80) {
            if (++letters >= 2) return true;
        } else {
            letters = 0;
        }
    }
    return false;
}

std::vector<Suggestion> builtin_suggestions(const GenerateRequest& request) {
    std::string text = request.prompt;
    if (request.kind == Kind::checklist && !request.event_name.empty()) text += " " + request.event_name;
    const auto words = words_of(text);
    const auto& table = topics();

    std::vector<std::pair<int, std::size_t>> ranked; // (score, index): stable by table order on ties
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (request.kind == Kind::checklist && !table[i].event) continue;
        if (int s = score(table[i], words); s > 0) ranked.emplace_back(s, i);
    }
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    if (ranked.size() > 3) ranked.resize(3);
    if (request.kind == Kind::checklist && ranked.empty()) ranked.emplace_back(0, table.size() - 1); // any occasion

    std::vector<Suggestion> out;
    std::set<std::string> seen;
    auto add = [&](std::string_view category, const Item& item) {
        if (out.size() >= max_suggestions || !seen.insert(lower(item.name)).second) return;
        if (request.kind == Kind::checklist)
            out.push_back({std::string(item.name), "Personal", std::string(item.urgency), "One-time"});
        else
            out.push_back(
                {std::string(item.name), std::string(category), std::string(item.urgency), std::string(item.frequency)});
    };
    const std::size_t target = 8;
    for (std::size_t round = 0; out.size() < target; ++round) {
        bool any = false;
        for (auto [s, index] : ranked) {
            const auto& topic = table[index];
            if (round < topic.items.size()) {
                any = true;
                if (out.size() < target) add(topic.category, topic.items[round]);
            }
        }
        if (!any) break;
    }
    if (out.size() < min_suggestions) {
        if (request.kind == Kind::checklist) {
            for (const auto& item : table.back().items) add("Personal", item);
        } else {
            for (const auto& [category, item] : general_tasks()) add(category, item);
        }
    }
    return out;
}

std::optional<std::vector<Suggestion>> validate_suggestions(const nlohmann::json& list, Kind kind) {
    if (!list.is_array()) return std::nullopt;
    std::vector<Suggestion> out;
    std::set<std::string> seen;
    for (const auto& element : list) {
        if (out.size() >= max_suggestions) break;
        if (!element.is_object()) continue;
        auto field = [&](const char* key) -> std::string {
            auto it = element.find(key);
            return it != element.end() && it->is_string() ? it->get<std::string>() : std::string();
        };
        auto name = clean_name(field("name"));
        if (!is_usable_description(name) || !seen.insert(lower(name)).second) continue;
        Suggestion s;
        s.name = std::move(name);
        s.category = canonical(default_categories, trim(field("category"))).value_or("Personal");
        s.urgency = canonical(urgencies, trim(field("urgency"))).value_or("Medium");
        s.frequency =
            kind == Kind::checklist ? "One-time" : canonical(default_frequencies, trim(field("frequency"))).value_or("One-time");
        if (kind == Kind::checklist) s.category = "Personal";
        out.push_back(std::move(s));
    }
    if (out.size() < min_suggestions) return std::nullopt;
    return out;
}

} // namespace vantry::api

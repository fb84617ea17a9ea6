#pragma once
// Header only, so every module can use it whatever it links. JSON sent by clients (request bodies, socket frames), read with limits. Depth is checked on the
// text before anything is built, so a megabyte of brackets costs a scan, not a tree of a million nodes.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace vantry::http {

struct JsonLimits {
    std::size_t max_depth = 64;
    std::size_t max_bytes = 1 << 20;
};

enum class JsonRefusal { none, invalid, too_deep, too_large };

// Json: nlohmann::json, or nlohmann::ordered_json where the order of keys matters.
template <class Json>
struct ParsedJson {
    using Refusal = JsonRefusal;
    Json value; // discarded unless refusal is none
    Refusal refusal = Refusal::none;
    explicit operator bool() const { return refusal == Refusal::none; }
    std::string message() const; // why it was refused, for the client
};
using ClientJson = ParsedJson<nlohmann::json>;

template <class Json = nlohmann::json>
ParsedJson<Json> parse_client_json(std::string_view text, JsonLimits limits = {});

namespace detail {

// Deepest nesting of arrays and objects, brackets inside strings not counted; stops once past limit.
inline std::size_t nesting(std::string_view text, std::size_t limit) {
    std::size_t depth = 0, deepest = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (in_string) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
            if (deepest > limit) return deepest;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return deepest;
}

} // namespace detail

template <class Json>
std::string ParsedJson<Json>::message() const {
    switch (refusal) {
        case Refusal::none: return "";
        case Refusal::invalid: return "The body is not valid JSON";
        case Refusal::too_deep: return "The JSON nests deeper than the server accepts";
        case Refusal::too_large: return "The JSON is larger than the server accepts";
    }
    return "";
}

template <class Json>
ParsedJson<Json> parse_client_json(std::string_view text, JsonLimits limits) {
    ParsedJson<Json> out;
    out.value = Json(Json::value_t::discarded);
    if (text.size() > limits.max_bytes) {
        out.refusal = JsonRefusal::too_large;
        return out;
    }
    if (detail::nesting(text, limits.max_depth) > limits.max_depth) {
        out.refusal = JsonRefusal::too_deep;
        return out;
    }
    out.value = Json::parse(text, nullptr, false);
    if (out.value.is_discarded()) out.refusal = JsonRefusal::invalid;
    return out;
}

} // namespace vantry::http

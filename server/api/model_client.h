#pragma once
// Asks an outside model provider for suggestions. The request is an OpenAI-style chat completion:
//   POST <url>  {"model": <model>, "messages": [system, user], "response_format": {"type": "json_object"}}
//   Authorization: Bearer <key>   (left out when the key is empty)
// and the reply's choices[0].message.content must be JSON: {"suggestions": [...]} or the list itself.
// The key is sent only in that header; it is never logged or returned.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "api/suggester.h"

namespace vantry::api {

struct ModelSettings {
    std::string url; // full address of the chat completions endpoint
    std::string key; // bearer key; may be empty for a local provider
    std::string model;
    std::chrono::milliseconds timeout{20000};
};

// nullopt on any failure (network, time-out, status, malformed or unusable reply); `why` says which,
// in words fit for a log line.
std::optional<std::vector<Suggestion>> ask_model(const ModelSettings& settings, const GenerateRequest& request,
                                                 std::string* why = nullptr);

} // namespace vantry::api

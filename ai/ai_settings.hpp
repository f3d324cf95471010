#pragma once

#include <string>

#include "ai/service_addresses.hpp"
#include "base/json.hpp"
#include "base/preference_store.hpp"

namespace velmora::ai {

inline constexpr int kDefaultModelWaitMinutes = 10;
inline constexpr int kMinModelWaitMinutes = 1;
inline constexpr int kMaxModelWaitMinutes = 120;

// The person's choice of AI back end, stored under "tessaly.settings.v1". Keys and access
// codes are never part of it; they live in the secret store.
struct AiSettings {
  std::string aiProvider = "ollama";  // "ollama", "openai" or "managed"
  std::string openaiBaseUrl = kOpenAiBaseUrl;
  std::string openaiModel = "gpt-4o-mini";
  bool openaiConsent = false;
  bool managedConsent = false;
  std::string ollamaBaseUrl = kDefaultOllamaUrl;
  std::string model = "gpt-oss:20b";
  std::string thinking = "low";  // "off", "low", "medium" or "high"
  bool allowSameTurnDraftAndSend = false;
  // How long a model may take to begin its answer (loading, reading the prompt): on a computer
  // without a large graphics card a local model can need minutes.
  int modelWaitMinutes = kDefaultModelWaitMinutes;

  bool operator==(const AiSettings&) const = default;
};

inline constexpr const char* kAiSettingsKey = "tessaly.settings.v1";

void to_json(Json& json, const AiSettings& settings);
// Lenient: every member that is missing or not valid takes its default; unknown members are
// dropped. Anything that is not an object gives all defaults. Never throws.
AiSettings aiSettingsFromJson(const Json& json);

// Never fails: a missing or unreadable record gives the defaults.
AiSettings loadAiSettings(const PreferenceStore& store);
// A storage failure is ignored; the settings still apply to this run.
void saveAiSettings(PreferenceStore& store, const AiSettings& settings);

}  // namespace velmora::ai

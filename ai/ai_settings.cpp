/*
 * Converts AI settings to and from JSON and stores them as one serialized text under a single
 * preference key. Writing emits every field. Reading starts from the defaults and overwrites a
 * field only when the stored member has the right JSON type and an allowed value, so a damaged or
 * older record falls back field by field rather than failing as a whole. Loading parses without
 * exceptions, and unreadable text ends up as a non-object, which yields all defaults.
 */
#include "ai/ai_settings.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <exception>

namespace velmora::ai {
namespace {

constexpr std::array<const char*, 4> kThinkingLevels = {"off", "low", "medium", "high"};

// The member when it is a non-empty text, else nothing.
const std::string* nonEmptyText(const Json& json, const char* name) {
  const auto found = json.find(name);
  // A member that is absent, not a string or empty counts as missing, so an empty stored text
  // never overwrites a default.
  if (found == json.end() || !found->is_string() || found->get_ref<const std::string&>().empty()) {
    return nullptr;
  }
  return &found->get_ref<const std::string&>();
}

void readText(const Json& json, const char* name, std::string& value) {
  if (const std::string* text = nonEmptyText(json, name)) value = *text;
}

bool isTrue(const Json& json, const char* name) {
  const auto found = json.find(name);
  return found != json.end() && found->is_boolean() && found->get<bool>();
}

}  // namespace

void to_json(Json& json, const AiSettings& settings) {
  json = {{"aiProvider", settings.aiProvider},
          {"openaiBaseUrl", settings.openaiBaseUrl},
          {"openaiModel", settings.openaiModel},
          {"openaiConsent", settings.openaiConsent},
          {"managedConsent", settings.managedConsent},
          {"ollamaBaseUrl", settings.ollamaBaseUrl},
          {"model", settings.model},
          {"thinking", settings.thinking},
          {"allowSameTurnDraftAndSend", settings.allowSameTurnDraftAndSend},
          {"modelWaitMinutes", settings.modelWaitMinutes}};
}

AiSettings aiSettingsFromJson(const Json& json) {
  AiSettings settings;
  if (!json.is_object()) return settings;
  // Only the two non-default providers are taken; any other value, "ollama" included, leaves the
  // default in place.
  if (const std::string* provider = nonEmptyText(json, "aiProvider");
      provider && (*provider == "openai" || *provider == "managed")) {
    settings.aiProvider = *provider;
  }
  readText(json, "openaiBaseUrl", settings.openaiBaseUrl);
  readText(json, "openaiModel", settings.openaiModel);
  readText(json, "model", settings.model);
  settings.openaiConsent = isTrue(json, "openaiConsent");
  settings.managedConsent = isTrue(json, "managedConsent");
  // A value starting with '/' is ignored and the default URL kept.
  if (const std::string* url = nonEmptyText(json, "ollamaBaseUrl"); url && !url->starts_with('/')) {
    settings.ollamaBaseUrl = *url;
  }
  if (const std::string* level = nonEmptyText(json, "thinking");
      level &&
      std::find(kThinkingLevels.begin(), kThinkingLevels.end(), *level) != kThinkingLevels.end()) {
    settings.thinking = *level;
  }
  if (const auto allow = json.find("allowSameTurnDraftAndSend");
      allow != json.end() && allow->is_boolean()) {
    settings.allowSameTurnDraftAndSend = allow->get<bool>();
  }
  if (const auto wait = json.find("modelWaitMinutes");
      wait != json.end() && wait->is_number_integer()) {
    const auto minutes = wait->get<std::int64_t>();
    // Out-of-range values such as 0 or 500 are dropped rather than clamped, so the struct's
    // default of 10 stays.
    if (minutes >= kMinModelWaitMinutes && minutes <= kMaxModelWaitMinutes) {
      settings.modelWaitMinutes = static_cast<int>(minutes);
    }
  }
  return settings;
}

AiSettings loadAiSettings(const PreferenceStore& store) {
  const std::optional<std::string> stored = store.get(kAiSettingsKey);
  if (!stored) return {};
  // Parsing is asked not to throw; whatever unreadable text produces is not an object, so every
  // setting takes its default.
  return aiSettingsFromJson(Json::parse(*stored, nullptr, false));
}

void saveAiSettings(PreferenceStore& store, const AiSettings& settings) {
  try {
    store.set(kAiSettingsKey, Json(settings).dump());
  } catch (const std::exception&) {
    // The settings apply to this run; the next start reads whatever is stored.
  }
}

}  // namespace velmora::ai

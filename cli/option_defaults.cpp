/*
 * Gathers the defaults for the chat and serve options. The Ollama address comes from the stored
 * settings, OLLAMA_HOST and OPENAI_API_KEY come from the environment, and the system time zone is
 * read through ICU.
 */
#include "cli/option_defaults.hpp"

#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cstdlib>
#include <memory>

#include "ai/ai_settings.hpp"
#include "base/file_preference_store.hpp"
#include "base/json.hpp"

namespace velmora::cli {
namespace {

std::string zoneId(const icu::TimeZone& zone) {
  icu::UnicodeString id;
  zone.getID(id);
  std::string out;
  id.toUTF8String(out);
  return out;
}

}  // namespace

std::optional<std::string> storedOllamaUrl(const PreferenceStore& store) {
  const std::optional<std::string> stored = store.get(ai::kAiSettingsKey);
  if (!stored) return std::nullopt;
  // Parsed without exceptions, so broken JSON gives a discarded value, which fails the object test
  // and yields nothing.
  const Json settings = Json::parse(*stored, nullptr, false);
  if (!settings.is_object()) return std::nullopt;
  const auto url = settings.find("ollamaBaseUrl");
  // The settings keep only a non-empty address that does not begin with a slash.
  if (url == settings.end() || !url->is_string()) return std::nullopt;
  const std::string value = url->get<std::string>();
  if (value.empty() || value.starts_with('/')) return std::nullopt;
  return value;
}

std::string ollamaUrlFromHost(const std::string& host) {
  std::string url = host.find("://") == std::string::npos ? "http://" + host : host;
  while (url.ends_with('/')) url.pop_back();
  const std::size_t hostStart = url.find("://") + 3;
  const std::size_t pathStart = url.find('/', hostStart);
  const std::string authority = url.substr(hostStart, pathStart - hostStart);
  const std::size_t bracket = authority.rfind(']');
  const std::size_t colon = authority.rfind(':');
  const bool hasPort =
      colon != std::string::npos && (bracket == std::string::npos || colon > bracket);
  // The port goes at the end of the authority, ahead of any path.
  if (!hasPort) url.insert(hostStart + authority.size(), ":11434");
  return url;
}

std::string systemTimeZone() {
  std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
  if (!zone) return "UTC";
  const std::string id = zoneId(*zone);
  // A zone ID that ICU does not recognise falls back to "UTC".
  return isKnownTimeZone(id) ? id : "UTC";
}

bool isKnownTimeZone(const std::string& name) {
  if (name.empty()) return false;
  std::unique_ptr<icu::TimeZone> zone(
      icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(name)));
  // ICU gives the zone "Etc/Unknown" for an ID it does not recognise, so that ID marks the name as
  // unknown.
  return zone && zoneId(*zone) != "Etc/Unknown";
}

OptionDefaults readOptionDefaults() {
  OptionDefaults defaults;
  defaults.storedOllamaUrl = storedOllamaUrl(FilePreferenceStore(defaultPreferenceFile()));
  // An empty variable counts as unset.
  if (const char* host = std::getenv("OLLAMA_HOST"); host && *host) defaults.ollamaHost = host;
  if (const char* key = std::getenv("OPENAI_API_KEY"); key && *key) defaults.openAiKey = key;
  defaults.systemTimeZone = systemTimeZone();
  return defaults;
}

}  // namespace velmora::cli

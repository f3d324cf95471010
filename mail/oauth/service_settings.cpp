/*
 * Reads a service's settings from an optional JSON file, letting environment variables override
 * it. Each reader leaves the caller's value as it was when neither source gives a usable one, so a
 * value set beforehand stays.
 */
#include "mail/oauth/service_settings.hpp"

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "base/file_preference_store.hpp"

namespace velmora {
namespace {

Json readConfigFile(const std::filesystem::path& file) {
  std::ifstream stream(file, std::ios::binary);
  if (!stream) return Json::object();
  const std::string text(std::istreambuf_iterator<char>(stream), {});
  // Parsing without exceptions turns bad JSON into a discarded value. That is not an object, so it
  // counts as empty, like a missing file or an array.
  Json json = Json::parse(text, nullptr, false);
  return json.is_object() ? json : Json::object();
}

std::optional<std::uint64_t> wholeNumber(const std::string& text) {
  std::uint64_t number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  // from_chars rejects an empty text, a sign, leading space and numbers past 64 bits; the end
  // check rejects trailing text such as "30s".
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return number;
}

}  // namespace

std::optional<std::string> processEnvironment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::filesystem::path configFolderFile(const std::string& name) {
  return defaultPreferenceFile().parent_path() / name;
}

SettingsSource::SettingsSource(const std::filesystem::path& file, EnvironmentLookup environment)
    : file_(readConfigFile(file)), environment_(std::move(environment)) {}

void SettingsSource::text(const char* fileMember, const char* variable, std::string& value) const {
  const auto member = file_.find(fileMember);
  if (member != file_.end() && member->is_string()) value = member->get<std::string>();
  // A variable set to an empty text still replaces the file's value.
  if (const auto given = environment_(variable)) value = *given;
}

void SettingsSource::number(const char* fileMember, const char* variable, std::uint64_t lowest,
                            std::uint64_t highest, std::uint64_t& value) const {
  const auto inRange = [&](std::optional<std::uint64_t> number) {
    if (number && *number >= lowest && *number <= highest) value = *number;
  };
  const auto member = file_.find(fileMember);
  // A negative or fractional file number is not unsigned and is ignored.
  if (member != file_.end() && member->is_number_unsigned()) {
    inRange(member->get<std::uint64_t>());
  }
  // An out-of-range variable keeps the file's value: with a file value of 600, "99999" and highest
  // 3600, the value stays 600.
  if (const auto given = environment_(variable)) inRange(wholeNumber(*given));
}

}  // namespace velmora

#include "mail/gmail/google_services.hpp"

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "base/file_preference_store.hpp"
#include "base/json.hpp"
#include "mail/gmail/google_services_defaults.hpp"

namespace velmora {
namespace {

struct Setting {
  std::string GoogleServices::*member;
  const char* fileMember;
  const char* variable;
};

constexpr Setting kSettings[] = {
    {&GoogleServices::clientId, "clientId", "VELMORA_GOOGLE_CLIENT_ID"},
    {&GoogleServices::clientSecret, "clientSecret", "VELMORA_GOOGLE_CLIENT_SECRET"},
    {&GoogleServices::gmailBaseUrl, "gmailBaseUrl", "VELMORA_GMAIL_BASE_URL"},
    {&GoogleServices::authorizationBaseUrl, "authorizationBaseUrl", "VELMORA_GOOGLE_AUTH_BASE_URL"},
    {&GoogleServices::tokenBaseUrl, "tokenBaseUrl", "VELMORA_GOOGLE_TOKEN_BASE_URL"},
    {&GoogleServices::revocationBaseUrl, "revocationBaseUrl", "VELMORA_GOOGLE_REVOKE_BASE_URL"},
};

constexpr std::uint64_t kLongestSignInTimeout = 3600;

std::optional<std::uint64_t> timeoutFrom(const Json& value) {
  if (!value.is_number_unsigned()) return std::nullopt;
  const std::uint64_t seconds = value.get<std::uint64_t>();
  if (seconds == 0 || seconds > kLongestSignInTimeout) return std::nullopt;
  return seconds;
}

std::optional<std::uint64_t> timeoutFrom(const std::string& text) {
  std::uint64_t seconds = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return timeoutFrom(Json(seconds));
}

Json readConfigFile(const std::filesystem::path& file) {
  std::ifstream stream(file, std::ios::binary);
  if (!stream) return Json::object();
  const std::string text(std::istreambuf_iterator<char>(stream), {});
  Json json = Json::parse(text, nullptr, false);
  return json.is_object() ? json : Json::object();
}

}  // namespace

GoogleServices loadGoogleServices(const std::filesystem::path& configFile,
                                  const EnvironmentLookup& environment) {
  GoogleServices services{google_defaults::kClientId,     google_defaults::kClientSecret,
                          google_defaults::kGmailBaseUrl, google_defaults::kAuthorizationBaseUrl,
                          google_defaults::kTokenBaseUrl, google_defaults::kRevocationBaseUrl};
  const Json file = readConfigFile(configFile);
  for (const Setting& setting : kSettings) {
    if (file.contains(setting.fileMember) && file[setting.fileMember].is_string()) {
      services.*setting.member = file[setting.fileMember].get<std::string>();
    }
    if (const auto value = environment(setting.variable)) services.*setting.member = *value;
  }
  if (const auto seconds = timeoutFrom(file.value("signInTimeoutSeconds", Json()))) {
    services.signInTimeoutSeconds = *seconds;
  }
  if (const auto text = environment("VELMORA_GOOGLE_SIGN_IN_TIMEOUT_SECONDS")) {
    if (const auto seconds = timeoutFrom(*text)) services.signInTimeoutSeconds = *seconds;
  }
  return services;
}

std::filesystem::path defaultGoogleServicesFile() {
  return defaultPreferenceFile().parent_path() / "google.json";
}

std::optional<std::string> processEnvironment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

}  // namespace velmora

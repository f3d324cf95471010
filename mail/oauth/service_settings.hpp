#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "base/json.hpp"

namespace velmora {

// How long a sign-in waits for the browser's redirect unless a setting says otherwise.
inline constexpr std::uint64_t kSignInTimeoutSeconds = 300;
inline constexpr std::uint64_t kLongestSignInTimeoutSeconds = 3600;

using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;

// The process environment.
std::optional<std::string> processEnvironment(const char* name);
// A file in the per-user configuration folder: $XDG_CONFIG_HOME (else ~/.config) /
// com.tessaly.desktop / name.
std::filesystem::path configFolderFile(const std::string& name);

// A service's settings at run time: the members of a JSON file, each replaced by its environment
// variable. A file that cannot be read as a JSON object counts as empty; members of the wrong kind
// and numbers out of range are ignored.
class SettingsSource {
 public:
  SettingsSource(const std::filesystem::path& file, EnvironmentLookup environment);

  // A text member.
  void text(const char* fileMember, const char* variable, std::string& value) const;
  // A whole number from `lowest` to `highest` (the variable's text in decimal).
  void number(const char* fileMember, const char* variable, std::uint64_t lowest,
              std::uint64_t highest, std::uint64_t& value) const;

 private:
  Json file_;
  EnvironmentLookup environment_;
};

}  // namespace velmora

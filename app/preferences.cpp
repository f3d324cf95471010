/*
 * Reads and writes two-valued interface choices in the preference store, checking the value
 * against the preference's list on both write and read, so that only listed values are stored or
 * returned.
 */
#include "app/preferences.hpp"

#include <algorithm>
#include <exception>

#include "base/error.hpp"

namespace velmora::app {
namespace {

bool allows(const ChoicePreference& preference, const std::string& value) {
  return std::find(preference.values.begin(), preference.values.end(), value) !=
         preference.values.end();
}

}  // namespace

const ChoicePreference& themePreference() {
  // A function-local static built once, so callers may keep the returned reference.
  static const ChoicePreference preference{"tessaly.theme.v1", {"light", "dark"}};
  return preference;
}

const ChoicePreference& sidebarPreference() {
  static const ChoicePreference preference{"tessaly.sidebar.v1", {"open", "closed"}};
  return preference;
}

std::optional<std::string> readChoice(const PreferenceStore& store,
                                      const ChoicePreference& preference) {
  try {
    std::optional<std::string> stored = store.get(preference.key);
    // A stored value that is no longer listed reads as absent, the same as a missing key.
    if (stored && allows(preference, *stored)) return stored;
  } catch (const std::exception&) {
    // An unreadable preference is an absent one.
  }
  return std::nullopt;
}

void writeChoice(PreferenceStore& store, const ChoicePreference& preference,
                 const std::string& value) {
  if (!allows(preference, value)) {
    // Names only the first and last values, which covers the two-value lists defined here.
    throw Error("Expected \"" + preference.values.front() + "\" or \"" + preference.values.back() +
                "\", not \"" + value + "\".");
  }
  try {
    store.set(preference.key, value);
  } catch (const std::exception&) {
    // Not remembered for the next start, but it holds for this run.
  }
}

}  // namespace velmora::app

#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/preference_store.hpp"

namespace velmora::app {

// An interface preference kept as plain text under its own key, with the values it may take.
struct ChoicePreference {
  const char* key;
  std::vector<std::string> values;
};

// "light" or "dark"; absent: follow the system.
const ChoicePreference& themePreference();
// "open" or "closed"; absent: open.
const ChoicePreference& sidebarPreference();

// The stored value when it is one of the preference's values; a failing store reads as absent.
std::optional<std::string> readChoice(const PreferenceStore& store,
                                      const ChoicePreference& preference);
// Throws velmora::Error naming the allowed values when value is not one of them; a failure
// of the store itself is ignored, the choice still holds for this run.
void writeChoice(PreferenceStore& store, const ChoicePreference& preference,
                 const std::string& value);

}  // namespace velmora::app

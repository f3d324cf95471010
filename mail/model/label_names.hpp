#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// A label name reduced to what tells labels apart: lower case, letters and digits of any
// script only, a plural "s" dropped from each word ("Client Invoices" -> "clientinvoice").
std::string labelKey(std::string_view name);

// The existing label a requested name most likely means: an exact match ignoring case, else
// the only label with the same key, else (for keys of 6 or more characters) the only label
// whose key contains the requested key or is contained in it. Nothing when unsure.
std::optional<std::string> matchExistingLabel(std::string_view requested,
                                              const std::vector<std::string>& existing);

bool labelKeyEquals(std::string_view a, std::string_view b);
// True when the key of the label name is not empty and the key of the text contains it.
bool labelKeyContains(std::string_view text, std::string_view labelName);

}  // namespace velmora

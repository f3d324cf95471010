/*
 * Reduces label names to comparison keys and uses them to match a requested name to an existing
 * label. labelKey walks the lower-cased text one UTF-8 code point at a time and collects letters
 * and digits into words. matchExistingLabel tries ever looser tests in turn and stops at the first
 * that finds any label: it returns that label when it is the only one and nothing when there are
 * several.
 */
#include "mail/model/label_names.hpp"

#include <unicode/uchar.h>

#include "base/text.hpp"
#include "base/utf8.hpp"

namespace velmora {
namespace {

bool isLetterOrDigit(char32_t c) {
  const auto codePoint = static_cast<UChar32>(c);
  return u_isalpha(codePoint) || (U_GET_GC_MASK(codePoint) & U_GC_N_MASK) != 0;
}

// wordLength counts code points, not bytes: "invoices" (8) becomes "invoice", while "bus" (3) and
// "class" (ends in "ss") stay.
void appendWord(std::string& key, std::string& word, std::size_t wordLength) {
  if (wordLength > 3 && word.ends_with('s') && !word.ends_with("ss")) word.pop_back();
  key += word;
  word.clear();
}

std::vector<std::string> namesWhere(const std::vector<std::string>& names, auto keep) {
  std::vector<std::string> kept;
  for (const std::string& name : names) {
    if (keep(name)) kept.push_back(name);
  }
  return kept;
}

}  // namespace

// Any other character ends the current word and is dropped, so "Client-Invoices" and "client
// invoices" both give "clientinvoice".
std::string labelKey(std::string_view name) {
  const std::string lower = text::toLower(name);
  std::string key, word;
  std::size_t wordLength = 0;
  for (std::size_t offset = 0; offset < lower.size();) {
    const std::size_t start = offset;
    const char32_t c = utf8::decodeAt(lower, offset);
    if (isLetterOrDigit(c)) {
      word.append(lower, start, offset - start);
      ++wordLength;
    } else if (!word.empty()) {
      appendWord(key, word, wordLength);
      wordLength = 0;
    }
  }
  if (!word.empty()) appendWord(key, word, wordLength);
  return key;
}

std::optional<std::string> matchExistingLabel(std::string_view requested,
                                              const std::vector<std::string>& existing) {
  const std::string_view trimmed = text::trim(requested);
  if (trimmed.empty()) return std::nullopt;
  const std::string lower = text::toLower(trimmed);
  const auto sameName =
      namesWhere(existing, [&](const std::string& name) { return text::toLower(name) == lower; });
  if (sameName.size() == 1) return sameName.front();
  // Two labels that differ only in case make the request ambiguous, and no looser test is tried.
  if (sameName.size() > 1) return std::nullopt;

  const std::string key = labelKey(trimmed);
  if (key.empty()) return std::nullopt;
  const auto sameKey =
      namesWhere(existing, [&](const std::string& name) { return labelKey(name) == key; });
  if (sameKey.size() == 1) return sameKey.front();
  // Keys under 6 code points get no containment test. Example: "Invoices" gives "invoice" (7),
  // which "Client Invoices" ("clientinvoice") contains, so it matches when no other long key
  // overlaps.
  if (sameKey.size() > 1 || utf8::countCodePoints(key) < 6) return std::nullopt;

  const auto overlapping = namesWhere(existing, [&](const std::string& name) {
    const std::string other = labelKey(name);
    return utf8::countCodePoints(other) >= 6 &&
           (other.find(key) != std::string::npos || key.find(other) != std::string::npos);
  });
  if (overlapping.size() == 1) return overlapping.front();
  return std::nullopt;
}

bool labelKeyEquals(std::string_view a, std::string_view b) {
  const std::string key = labelKey(a);
  return !key.empty() && key == labelKey(b);
}

bool labelKeyContains(std::string_view text, std::string_view labelName) {
  const std::string key = labelKey(labelName);
  return !key.empty() && labelKey(text).find(key) != std::string::npos;
}

}  // namespace velmora

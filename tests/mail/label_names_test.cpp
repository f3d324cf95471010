/*
 * Tests the key by which label names compare, and the choice of an existing label for a requested
 * name. That choice gives nothing when the request is empty, matches several labels, or is a short
 * key that matches only part of a name.
 */
#include "mail/model/label_names.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(LabelNames, KeysIgnoreCasePunctuationAndPlurals) {
  // Per these cases, a key lowercases and drops spaces and punctuation, plus a plural "s" but not
  // the one in "Class" or "Bus". Punctuation alone gives "".
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Newsletters", "newsletter"},
      {"Client Invoices", "clientinvoice"},
      {"Class", "class"},
      {"Bus", "bus"},
      {"Q3 / Reports!", "q3report"},
      {"Caf\xC3\xA9s", "caf\xC3\xA9"},
      {"---", ""},
  };
  for (const auto& [name, key] : cases) EXPECT_EQ(labelKey(name), key) << name;
  EXPECT_TRUE(labelKeyEquals("newsletter", "Newsletters"));
  // Two empty keys are not equal, and an empty key is contained in nothing.
  EXPECT_FALSE(labelKeyEquals("!!", "??"));
  EXPECT_TRUE(labelKeyContains("move them to my client invoices folder", "Client Invoices"));
  EXPECT_FALSE(labelKeyContains("anything", "--"));
}

TEST(LabelNames, MatchesAnExistingLabelOnlyWhenUnambiguous) {
  struct Case {
    std::string requested;
    std::vector<std::string> existing;
    std::optional<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"newsletter", {"Newsletters", "Work"}, "Newsletters"},
      {"  work ", {"Work"}, "Work"},
      {"WORK", {"Work", "work"}, std::nullopt},
      {"client invoices", {"Client Invoices 2023"}, "Client Invoices 2023"},
      {"client invoices", {"Client Invoices 2023", "Client Invoices 2024"}, std::nullopt},
      {"bus", {"Business"}, std::nullopt},  // short keys need an exact key match
      {"", {"Work"}, std::nullopt},
      {"Receipts", {}, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(matchExistingLabel(c.requested, c.existing), c.expected) << c.requested;
  }
}

}  // namespace
}  // namespace velmora

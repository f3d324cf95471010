/*
 * Checks the ISO-8601 date-time rules: which strings isValidDateTime accepts, and that parseIso
 * and formatIso round-trip an instant, printing UTC with seconds, three fractional digits and a Z.
 */
#include "base/time.hpp"

#include <gtest/gtest.h>

namespace velmora::time {
namespace {

TEST(Time, DateTimeValidity) {
  // Accepted: times with minutes only, with seconds, or with any number of fractional digits, as
  // long as they end in Z. Refused: offsets, no zone, a dot without digits, hour 24, minute 60,
  // and February 29 outside a leap year (2024 is one, 2026 is not).
  const std::vector<std::pair<std::string, bool>> cases = {
      {"2026-12-15T09:30:00.000Z", true}, {"2026-12-15T09:30Z", true},
      {"2026-12-15T09:30:00Z", true},     {"2026-12-15T09:30:00.123456Z", true},
      {"2024-02-29T00:00:00Z", true},     {"2026-02-29T00:00:00Z", false},
      {"2026-02-30T00:00:00Z", false},    {"2026-12-15T24:00:00Z", false},
      {"2026-12-15T09:60:00Z", false},    {"2026-12-15T09:30:00+02:00", false},
      {"2026-12-15T09:30:00", false},     {"2026-12-15", false},
      {"2026-12-15T09:30:00.Z", false},   {"", false},
  };
  for (const auto& [text, valid] : cases) EXPECT_EQ(isValidDateTime(text), valid) << text;
}

TEST(Time, FormatsAndParsesWithMilliseconds) {
  const auto instant = parseIso("2026-12-15T09:30:05.042Z");
  ASSERT_TRUE(instant);
  EXPECT_EQ(formatIso(*instant), "2026-12-15T09:30:05.042Z");
  // A time without seconds parses and comes back padded with :00.000.
  EXPECT_EQ(formatIso(*parseIso("1999-12-31T23:59Z")), "1999-12-31T23:59:00.000Z");
  // A default-constructed Instant is expected to format as the Unix epoch.
  EXPECT_EQ(formatIso(Instant{}), "1970-01-01T00:00:00.000Z");
}

}  // namespace
}  // namespace velmora::time

#include "core/planning/date_boundaries.hpp"

#include <ostream>

#include <gtest/gtest.h>

namespace velmora {

void PrintTo(const DateBoundaries& b, std::ostream* out) {
  *out << b.todayStart << " " << b.yesterdayStart << " " << b.thisWeekStart << " "
       << b.lastWeekStart << " " << b.thisMonthStart << " " << b.lastMonthStart << " "
       << b.sevenDaysAgo;
}

namespace {

TEST(DateBoundariesTest, StartsOfPeriodsInTheUsersZoneAsUtc) {
  struct Case {
    const char* now;
    const char* zone;
    DateBoundaries expected;
  };
  const Case cases[] = {
      // A Tuesday in UTC; whole seconds drop ".000".
      {"2026-12-15T09:30:00.000Z",
       "UTC",
       {"2026-12-15T00:00:00Z", "2026-12-14T00:00:00Z", "2026-12-14T00:00:00Z",
        "2026-12-07T00:00:00Z", "2026-12-01T00:00:00Z", "2026-11-01T00:00:00Z",
        "2026-12-08T09:30:00Z"}},
      // A Monday: this week starts today; milliseconds of now stay on seven days ago.
      {"2026-12-14T10:00:00.123Z",
       "Europe/Berlin",
       {"2026-12-13T23:00:00Z", "2026-12-12T23:00:00Z", "2026-12-13T23:00:00Z",
        "2026-12-06T23:00:00Z", "2026-11-30T23:00:00Z", "2026-10-31T23:00:00Z",
        "2026-12-07T10:00:00.123Z"}},
      // The first of January: last month is December of the year before.
      {"2027-01-01T08:00:00.000Z",
       "Europe/Berlin",
       {"2026-12-31T23:00:00Z", "2026-12-30T23:00:00Z", "2026-12-27T23:00:00Z",
        "2026-12-20T23:00:00Z", "2026-12-31T23:00:00Z", "2026-11-30T23:00:00Z",
        "2026-12-25T08:00:00Z"}},
      // Clocks went back at local midnight: the day began at 00:00 on the new offset (-03),
      // not at midnight on the previous day's offset (02:00Z).
      {"2019-02-17T15:00:00.000Z",
       "America/Sao_Paulo",
       {"2019-02-17T03:00:00Z", "2019-02-16T02:00:00Z", "2019-02-11T02:00:00Z",
        "2019-02-04T02:00:00Z", "2019-02-01T02:00:00Z", "2019-01-01T02:00:00Z",
        "2019-02-10T15:00:00Z"}},
      // The day British Summer Time ends, and the earlier days still on summer time.
      {"2026-10-25T12:00:00.000Z",
       "Europe/London",
       {"2026-10-24T23:00:00Z", "2026-10-23T23:00:00Z", "2026-10-18T23:00:00Z",
        "2026-10-11T23:00:00Z", "2026-09-30T23:00:00Z", "2026-08-31T23:00:00Z",
        "2026-10-18T12:00:00Z"}},
      // Still the evening before in New York: local today is the last day of February.
      {"2026-03-01T02:30:00.000Z",
       "America/New_York",
       {"2026-02-28T05:00:00Z", "2026-02-27T05:00:00Z", "2026-02-23T05:00:00Z",
        "2026-02-16T05:00:00Z", "2026-02-01T05:00:00Z", "2026-01-01T05:00:00Z",
        "2026-02-22T02:30:00Z"}},
      // Already a Monday and the first of June in India (a half-hour offset).
      {"2026-06-01T00:30:00.500Z",
       "Asia/Kolkata",
       {"2026-05-31T18:30:00Z", "2026-05-30T18:30:00Z", "2026-05-31T18:30:00Z",
        "2026-05-24T18:30:00Z", "2026-05-31T18:30:00Z", "2026-04-30T18:30:00Z",
        "2026-05-25T00:30:00.500Z"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(computeDateBoundaries(*time::parseIso(c.now), c.zone), c.expected)
        << c.now << " in " << c.zone;
  }
}

TEST(DateBoundariesTest, AnUnknownZoneCountsAsUtc) {
  const auto now = *time::parseIso("2026-12-15T09:30:00.000Z");
  EXPECT_EQ(computeDateBoundaries(now, "Mars/Olympus_Mons"), computeDateBoundaries(now, "UTC"));
}

}  // namespace
}  // namespace velmora

#pragma once

#include <string>
#include <string_view>

#include "base/time.hpp"

namespace velmora {

// Starts of the relative periods users name, for one time zone, as UTC instants in ISO 8601
// (".000" left out when the milliseconds are zero).
struct DateBoundaries {
  std::string todayStart;
  std::string yesterdayStart;
  std::string thisWeekStart;  // Monday
  std::string lastWeekStart;
  std::string thisMonthStart;
  std::string lastMonthStart;
  std::string sevenDaysAgo;  // exactly 7 x 24 hours before now, not aligned to midnight

  bool operator==(const DateBoundaries&) const = default;
};

// timeZone is an IANA name; an unknown name behaves as UTC.
DateBoundaries computeDateBoundaries(time::Instant now, std::string_view timeZone);

}  // namespace velmora

/*
 * Computes ISO-8601 UTC timestamps for the local starts of today, yesterday, this and last week,
 * and this and last month, in a named ICU time zone. It also gives the instant exactly seven days
 * before now. ZoneOffsets wraps one ICU zone: it reads the zone's offset at an instant and derives
 * the instant a local calendar day begins. Weeks begin on Monday.
 */
#include "core/planning/date_boundaries.hpp"

#include <memory>

#include <unicode/timezone.h>
#include <unicode/unistr.h>

namespace velmora {
namespace {

using namespace std::chrono;

class ZoneOffsets {
 public:
  explicit ZoneOffsets(std::string_view name)
      : zone_(icu::TimeZone::createTimeZone(
            icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), name.size())))) {}

  // Local wall-clock time minus UTC at the instant.
  milliseconds at(time::Instant instant) const {
    const milliseconds whole = floor<seconds>(instant).time_since_epoch();
    std::int32_t raw = 0;
    std::int32_t dst = 0;
    UErrorCode status = U_ZERO_ERROR;
    // Passing false asks for the offset at a UTC instant rather than at a local time, and the
    // instant is floored to whole seconds first. A failing lookup is treated as an offset of 0.
    zone_->getOffset(static_cast<UDate>(whole.count()), false, raw, dst, status);
    if (U_FAILURE(status)) return milliseconds{0};
    return milliseconds{raw + dst};
  }

  // The instant a local day begins. Reading the offset a second time, at the first guess,
  // keeps days that begin next to a daylight-saving change right.
  time::Instant startOfDay(sys_days localDay) const {
    const time::Instant midnight{localDay};
    // Example at UTC+2: midnight minus 2 h is the first guess. The offset is then read again at
    // that guess and used for the result. This matters when the offset in force at the true start
    // of the day differs from the offset at midnight read as UTC.
    return midnight - at(midnight - at(midnight));
  }

 private:
  std::unique_ptr<icu::TimeZone> zone_;
};

std::string formatBoundary(time::Instant instant) {
  std::string text = time::formatIso(instant);
  // Only an instant with zero milliseconds loses its fraction; any other instant keeps it.
  if (instant.time_since_epoch() % seconds{1} == milliseconds{0}) {
    text.replace(text.size() - 5, 4, "");  // ".000Z" -> "Z"
  }
  return text;
}

}  // namespace

DateBoundaries computeDateBoundaries(time::Instant now, std::string_view timeZone) {
  const ZoneOffsets offsets(timeZone);
  // The local date is found by shifting now by its offset before flooring to days. So just after
  // local midnight east of UTC, the date is already the next day.
  const sys_days today = floor<days>(now + offsets.at(now));
  const year_month_day date{today};
  // iso_encoding gives Monday 1 through Sunday 7, so subtracting 1 counts the days back to Monday;
  // on a Sunday that is 6.
  const unsigned weekdayFromMonday = weekday{today}.iso_encoding() - 1;
  const sys_days thisWeek = today - days{weekdayFromMonday};
  const year_month thisMonth = date.year() / date.month();
  // Subtracting a month from a year_month in January gives December of the previous year.
  const year_month lastMonth = thisMonth - months{1};
  return {
      .todayStart = formatBoundary(offsets.startOfDay(today)),
      .yesterdayStart = formatBoundary(offsets.startOfDay(today - days{1})),
      .thisWeekStart = formatBoundary(offsets.startOfDay(thisWeek)),
      .lastWeekStart = formatBoundary(offsets.startOfDay(thisWeek - days{7})),
      .thisMonthStart = formatBoundary(offsets.startOfDay(sys_days{thisMonth / 1})),
      .lastMonthStart = formatBoundary(offsets.startOfDay(sys_days{lastMonth / 1})),
      .sevenDaysAgo = formatBoundary(now - milliseconds{604800000}),
  };
}

}  // namespace velmora

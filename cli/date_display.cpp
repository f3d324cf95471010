/*
 * Turns an ISO timestamp into a short local label with ICU. It parses the text, converts the
 * instant and now to ICU dates, and compares the year and day of year in the given zone against
 * today and the day before. It then formats with a skeleton in the default locale. Text that does
 * not parse comes back unchanged.
 */
#include "cli/date_display.hpp"

#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/gregocal.h>
#include <unicode/timezone.h>

#include <memory>

namespace velmora::cli {
namespace {

UDate udate(time::Instant instant) {
  // The count is passed through unchanged, and ICU reads a UDate as milliseconds since the epoch.
  return static_cast<UDate>(instant.time_since_epoch().count());
}

struct LocalDay {
  int year = 0;
  int dayOfYear = 0;
};

LocalDay localDay(UDate when, const icu::TimeZone& zone) {
  UErrorCode status = U_ZERO_ERROR;
  icu::GregorianCalendar calendar(zone, status);
  calendar.setTime(when, status);
  // Year and day of year are compared together, so December 31 and January 1 never match.
  return {calendar.get(UCAL_YEAR, status), calendar.get(UCAL_DAY_OF_YEAR, status)};
}

std::string format(UDate when, const char* skeleton, const icu::TimeZone& zone) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::DateFormat> formatter(
      icu::DateFormat::createInstanceForSkeleton(skeleton, icu::Locale::getDefault(), status));
  // On failure the label is empty, or just "Today " on the same day.
  if (U_FAILURE(status) || !formatter) return "";
  formatter->setTimeZone(zone);
  icu::UnicodeString text;
  formatter->format(when, text);
  std::string out;
  text.toUTF8String(out);
  return out;
}

}  // namespace

std::string dateDisplay(const std::string& isoTime, time::Instant now,
                        const std::string& timeZone) {
  const std::optional<time::Instant> instant = time::parseIso(isoTime);
  if (!instant) return isoTime;
  std::unique_ptr<icu::TimeZone> zone(
      icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(timeZone)));
  const UDate when = udate(*instant);
  const LocalDay day = localDay(when, *zone);
  const LocalDay today = localDay(udate(now), *zone);
  // Yesterday is now minus 24 hours, taken to its local day.
  const LocalDay yesterday = localDay(udate(now - std::chrono::days(1)), *zone);
  if (day.year == today.year && day.dayOfYear == today.dayOfYear) {
    return "Today " + format(when, "jmm", *zone);
  }
  if (day.year == yesterday.year && day.dayOfYear == yesterday.dayOfYear) return "Yesterday";
  // The year is shown only when it differs from this year.
  return format(when, day.year == today.year ? "MMMd" : "yMMMd", *zone);
}

}  // namespace velmora::cli

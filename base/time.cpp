/*
 * Converts between millisecond Instants and the strict ISO 8601 UTC text form, and supplies the
 * system clock. parseIso reads fixed-width fields from left to right with readDigits and expect,
 * each advancing a shared offset only on success. It then checks the calendar date and the clock
 * ranges. isValidDateTime is simply whether parsing succeeds.
 */
#include "base/time.hpp"

#include <fmt/format.h>

namespace velmora::time {
namespace {

// Requires exactly count ASCII digits, so signs, spaces and short fields fail; offset moves only
// on success.
bool readDigits(std::string_view text, std::size_t& offset, std::size_t count, int& value) {
  if (offset + count > text.size()) return false;
  value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const char c = text[offset + i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  offset += count;
  return true;
}

bool expect(std::string_view text, std::size_t& offset, char wanted) {
  if (offset >= text.size() || text[offset] != wanted) return false;
  ++offset;
  return true;
}

}  // namespace

std::string formatIso(Instant instant) {
  using namespace std::chrono;
  // Flooring to days keeps the time of day non-negative for instants before 1970.
  const auto day = floor<days>(instant);
  const year_month_day date{day};
  const hh_mm_ss<milliseconds> clock{instant - day};
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", static_cast<int>(date.year()),
                     static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                     clock.hours().count(), clock.minutes().count(), clock.seconds().count(),
                     clock.subseconds().count());
}

std::optional<Instant> parseIso(std::string_view text) {
  using namespace std::chrono;
  std::size_t offset = 0;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!readDigits(text, offset, 4, year) || !expect(text, offset, '-') ||
      !readDigits(text, offset, 2, month) || !expect(text, offset, '-') ||
      !readDigits(text, offset, 2, day) || !expect(text, offset, 'T') ||
      !readDigits(text, offset, 2, hour) || !expect(text, offset, ':') ||
      !readDigits(text, offset, 2, minute)) {
    return std::nullopt;
  }
  int milliseconds = 0;
  // Seconds are optional, and a fraction is accepted only after seconds, so "T09:30Z" and
  // "T09:30:00.5Z" both parse.
  if (offset < text.size() && text[offset] == ':') {
    ++offset;
    if (!readDigits(text, offset, 2, second)) return std::nullopt;
    if (offset < text.size() && text[offset] == '.') {
      ++offset;
      const std::size_t start = offset;
      // Each digit weighs a tenth of the previous one: ".5" gives 500 ms, and ".123456" gives 123
      // because scale reaches 0 after the third digit and the rest add nothing.
      int scale = 100;
      while (offset < text.size() && text[offset] >= '0' && text[offset] <= '9') {
        milliseconds += (text[offset] - '0') * scale;
        scale /= 10;
        ++offset;
      }
      if (offset == start) return std::nullopt;
    }
  }
  // 'Z' must be the final character; any offset or trailing text fails.
  if (!expect(text, offset, 'Z') || offset != text.size()) return std::nullopt;
  const year_month_day date{std::chrono::year{year},
                            std::chrono::month{static_cast<unsigned>(month)},
                            std::chrono::day{static_cast<unsigned>(day)}};
  // ok() rejects dates such as February 30, or February 29 in a non-leap year; second 60 is
  // refused.
  if (!date.ok() || hour > 23 || minute > 59 || second > 59) return std::nullopt;
  return sys_days{date} + hours{hour} + minutes{minute} + seconds{second} +
         std::chrono::milliseconds{milliseconds};
}

bool isValidDateTime(std::string_view text) {
  return parseIso(text).has_value();
}

Instant SystemClock::now() const {
  // Truncates the system time to whole milliseconds so it matches the resolution of Instant.
  return std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
}

}  // namespace velmora::time

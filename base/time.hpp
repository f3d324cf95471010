#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

// Instants are milliseconds since the Unix epoch; their text form is ISO 8601 UTC with
// milliseconds ("2026-12-15T09:30:00.000Z"), so sorting the texts sorts by time.
namespace velmora::time {

using Instant = std::chrono::sys_time<std::chrono::milliseconds>;

std::string formatIso(Instant instant);

// Strict form: YYYY-MM-DDTHH:MM[:SS[.fraction]]Z with a calendar-valid date and hours 00-23.
// Offsets other than Z are refused.
bool isValidDateTime(std::string_view text);

// Parses the strict form above; fractions beyond milliseconds are truncated.
std::optional<Instant> parseIso(std::string_view text);

// Supplies the current instant; injected wherever time matters so tests can fix it.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual Instant now() const = 0;
};

class SystemClock final : public Clock {
 public:
  Instant now() const override;
};

class FixedClock final : public Clock {
 public:
  explicit FixedClock(Instant instant) : instant_(instant) {}
  Instant now() const override { return instant_; }

 private:
  Instant instant_;
};

}  // namespace velmora::time

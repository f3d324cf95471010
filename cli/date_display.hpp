#pragma once

#include <string>

#include "base/time.hpp"

namespace velmora::cli {

// "Today 9:30" on the same local day as now, "Yesterday" on the day before, else the short
// local date ("Dec 3", with the year when it is not this year's).
std::string dateDisplay(const std::string& isoTime, time::Instant now, const std::string& timeZone);

}  // namespace velmora::cli

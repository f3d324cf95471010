#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/time.hpp"
#include "mail/demo/demo_data.hpp"
#include "mail/model/email_record.hpp"

namespace velmora {

// A message of the demo mailbox: the record changes operate on, its body, and lower-cased
// search keys made once so that a search over many messages stays fast.
struct DemoMessage {
  EmailRecord record;
  std::string body;
  std::vector<std::string> attachmentNames;
  time::Instant receivedAt;
  std::string loweredSender;   // lower-cased "name address", as sender matching reads it
  std::string loweredAddress;  // lower-cased sender address
  std::string loweredSubject;
  std::string loweredSearchText;  // lower-cased "subject snippet name address"
};

// When the sample at `position` arrived: `daysAgo` days plus `position` times 137 seconds
// before `now`, so no two samples share a time and, of two samples of the same day, the
// earlier one in the list is the newer.
time::Instant demoReceivedAt(const DemoSample& sample, std::size_t position, time::Instant now);

// The message for the sample at `position`.
DemoMessage buildDemoMessage(const DemoSample& sample, std::size_t position, time::Instant now);

// The body with each run of white space made one space, cut to 120 characters.
std::string demoSnippet(std::string_view body);

}  // namespace velmora

#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// One message of a demo mailbox, before it is given an id and a time.
struct DemoSample {
  std::string senderName;
  std::string senderAddress;
  std::string subject;
  int daysAgo = 0;  // whole days before the mailbox is built
  std::string body;
  bool isRead = false;
  std::vector<std::string> extraLabels;  // after INBOX and UNREAD, in this order
};

// The owner of the demo mailbox: the one recipient of every sample.
inline constexpr std::string_view kDemoOwnerAddress = "alex.morgan@example.com";

// The built-in sample set: 96 fictional messages.
std::vector<DemoSample> demoSamples();

}  // namespace velmora

#pragma once

#include <vector>

#include "base/time.hpp"
#include "tests/fakes/fake_google_server.hpp"

namespace velmora::fakes {

// The demo mailbox's own messages as Gmail would hold them, with the demo's ids, times (as if
// the demo mailbox were built at `now`), labels and bodies, so a conversation written for the
// demo mailbox gives the same results on the fake server.
std::vector<FakeGmailMessage> demoMailboxMessages(time::Instant now);

}  // namespace velmora::fakes

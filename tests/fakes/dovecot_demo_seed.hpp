#pragma once

#include <vector>

#include "base/time.hpp"
#include "tests/fakes/dovecot_server.hpp"

namespace velmora::fakes {

// The demo mailbox's own messages as RFC 5322 texts in the inbox, with the demo's times (as if
// the demo mailbox were built at `now`, whole seconds), read state and IMPORTANT as \Flagged,
// so a conversation written for the demo mailbox can run on a real IMAP account.
std::vector<SeedMessage> demoSeedMessages(time::Instant now);

}  // namespace velmora::fakes

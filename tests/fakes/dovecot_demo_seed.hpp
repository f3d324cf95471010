#pragma once

#include <cstdint>
#include <vector>

#include "base/time.hpp"
#include "tests/fakes/dovecot_server.hpp"

namespace velmora::fakes {

// The demo mailbox's own messages as RFC 5322 texts in the inbox, with the demo's times (as if
// the demo mailbox were built at `now`, whole seconds), read state and IMPORTANT as \Flagged,
// so a conversation written for the demo mailbox can run on a real IMAP account.
std::vector<SeedMessage> demoSeedMessages(time::Instant now);

// `count` unread messages in the inbox: "Message N" from sN@example.com with the Message-ID
// <mN@example.com> and the body "Body N.", for N from 0, received a second apart from
// `firstReceived` (seconds since 1970).
std::vector<SeedMessage> numberedSeedMessages(int count, std::int64_t firstReceived);

}  // namespace velmora::fakes

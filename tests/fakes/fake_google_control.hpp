#pragma once

#include "tests/fakes/fake_google_server.hpp"

namespace velmora::fakes {

// The control endpoint of the standalone fake Google server, for tests in other processes:
//   GET  /fake/state          the mailbox after a run: messages with their labels, drafts, sent
//                             drafts, revoked tokens and the number of token refreshes
//   POST /fake/authorization  {"answer": "approve" | "deny" | "ignore"}
//   POST /fake/faults         {"pathPart", "faults": [{"status", "body", "headers": {}}],
//                              "count", "skip"}, as FakeGoogleServer::addFaults
//   POST /fake/tokens         {"refuseAfter": N}, as FakeGoogleServer::refuseTokensAfter
//   POST /fake/remove-access  {}, as FakeGoogleServer::removeAccess
// A malformed request gets 400 and a sentence.
FakeGoogleServer::ControlHandler controlHandler(FakeGoogleServer& server);

}  // namespace velmora::fakes

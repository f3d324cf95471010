/*
 * Sends a scripted reply's body with its delay and misbehaviour: cut off, stalled, or dripped byte
 * by byte.
 */
#include "tests/fakes/raw_reply.hpp"

#include <chrono>

#include "base/text.hpp"

namespace velmora::fakes {
namespace {

using Clock = std::chrono::steady_clock;

// A Content-Type from the script, in any case, replaces the JSON default.
HttpHeaders replyHeaders(const ScriptedReply& reply) {
  HttpHeaders headers = reply.headers;
  for (const auto& [name, value] : headers) {
    if (text::equalsIgnoreCase(name, "Content-Type")) return headers;
  }
  headers.emplace_back("Content-Type", "application/json; charset=utf-8");
  return headers;
}

}  // namespace

bool sendRawReply(HttpConnection& connection, const ScriptedReply& reply, std::string_view body) {
  if (!connection.waitUntil(Clock::now() + reply.delay)) return false;
  // The head declares the full body length even when only half follows, so the client sees a short
  // body.
  const std::string head = connection.head(reply.status, replyHeaders(reply), body.size());
  if (reply.closeMidReply || reply.stallMidReply) {
    return breakOff(connection, head + std::string(body.substr(0, body.size() / 2)),
                    reply.stallMidReply);
  }
  if (reply.dripInterval.count() <= 0) return connection.write(head + std::string(body));
  if (!connection.write(head)) return false;
  // Each byte waits first, so a 3-byte body with a 10 ms drip takes about 30 ms after the head.
  for (const char byte : body) {
    if (!connection.waitUntil(Clock::now() + reply.dripInterval) ||
        !connection.write(std::string_view(&byte, 1))) {
      return false;
    }
  }
  return true;
}

bool breakOff(HttpConnection& connection, std::string_view sent, bool stall) {
  // A failed write skips the stall and drops at once.
  if (connection.write(sent) && stall) connection.waitUntil(Clock::time_point::max());
  connection.drop();
  return false;
}

}  // namespace velmora::fakes

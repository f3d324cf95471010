#pragma once

#include <string_view>

#include "tests/fakes/loopback_http.hpp"
#include "tests/fakes/model_script.hpp"

namespace velmora::fakes {

// Sends `body` with the scripted reply's status, headers and delay, and its misbehaviour: half
// of it and a dropped connection, half of it and silence, or one byte at a time. False when the
// connection must close.
bool sendRawReply(HttpConnection& connection, const ScriptedReply& reply, std::string_view body);

// Sends `sent`, the start of a reply; when `stall`, then nothing until the client gives up or
// the server stops; and drops the connection. Always false: the connection is over.
bool breakOff(HttpConnection& connection, std::string_view sent, bool stall);

}  // namespace velmora::fakes

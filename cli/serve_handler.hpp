#pragma once

#include <optional>
#include <string_view>

#include "app/command_table.hpp"
#include "cli/event_streams.hpp"
#include "cli/serve_checks.hpp"
#include "cli/serve_limits.hpp"
#include "cli/serve_messages.hpp"

namespace velmora::cli {

// What `serve` answers, apart from how requests arrive: the checks, then the commands, the
// event stream and the page's files. Safe to call from several threads at once.
class ServeHandler {
 public:
  ServeHandler(EventStreams& streams, const app::CommandTable& commands, ServeIdentity identity,
               ServeLimits limits);

  // The refusal for a request whose header has come, before its body is read; nothing when it
  // may go on.
  std::optional<ServeAnswer> screen(const ServeRequest& head) const;
  // The answer to a whole request that screen() let through. Runs the command, so it may take
  // a while.
  ServeAnswer answer(const ServeRequest& request) const;
  // The answer to a request that could not be read whole: 400 (not HTTP), 413 (body too
  // large) or 431 (header too large), with its sentence.
  ServeAnswer unreadable(int status, std::string_view path) const;
  // The answer when answering failed unexpectedly.
  ServeAnswer failed(std::string_view path) const;

 private:
  ServeAnswer command(const ServeRequest& request) const;
  ServeAnswer events() const;
  ServeAnswer file(const ServeRequest& request) const;

  EventStreams& streams_;
  const app::CommandTable& commands_;
  const ServeIdentity identity_;
  const ServeLimits limits_;
};

// Only commands take a body; any other request's body is left unread.
bool takesBody(const ServeRequest& head);

// A refusal's sentence as the answer's body: {"ok":false,"error":...} under /api/, plain text
// elsewhere.
ServeAnswer refusalAnswer(std::string_view path, const Refusal& refusal);

}  // namespace velmora::cli

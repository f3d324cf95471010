/*
 * Turns one connection's bytes into the next step for its transport. RequestReader reports a
 * status, and each status maps to reading more, sending 100 Continue, answering a refusal or
 * running the request. The handler screens each header before any body is read. Between requests,
 * next() clears the per-request flags and restarts the reader.
 */
#include "cli/serve_flow.hpp"

#include <utility>

#include "base/text.hpp"

namespace velmora::cli {
namespace {

bool waitsToSendBody(const ServeRequest& head) {
  return text::equalsIgnoreCase(headerValue(head.headers, "Expect").value_or(""), "100-continue");
}

}  // namespace

RequestFlow::RequestFlow(const ServeHandler& handler, const ServeLimits& limits)
    : handler_(handler), reader_(limits.maxHeaderBytes, limits.maxBodyBytes) {}

FlowStep RequestFlow::add(std::string_view bytes) {
  return advance(reader_.add(bytes));
}

FlowStep RequestFlow::next() {
  readingBody_ = false;
  continued_ = false;
  return advance(reader_.next());
}

FlowStep RequestFlow::advance(RequestReader::Status status) {
  using Status = RequestReader::Status;
  const std::string& path = reader_.request().path;
  switch (status) {
    case Status::NeedMore:
      // NeedMore picks which deadline applies: a body under way, a header already begun, or no
      // byte yet, which waits as idle.
      return {.phase = readingBody_        ? ReadPhase::Body
                       : reader_.started() ? ReadPhase::Header
                                           : ReadPhase::Idle};
    case Status::HeaderRead:
      return afterHeader();
    case Status::Complete:
      return run();
    case Status::Malformed:
      return refuse(handler_.unreadable(400, path), true);
    case Status::HeaderTooLarge:
      return refuse(handler_.unreadable(431, path), true);
    case Status::BodyTooLarge:
      return refuse(handler_.unreadable(413, path), true);
  }
  return refuse(handler_.unreadable(400, path), true);
}

FlowStep RequestFlow::afterHeader() {
  const ServeRequest& head = reader_.request();
  if (std::optional<ServeAnswer> refusal = handler_.screen(head)) {
    return refuse(std::move(*refusal), false);
  }
  if (!takesBody(head)) return run();
  readingBody_ = true;
  const RequestReader::Status status = reader_.readBody();
  // Continue is sent only if the body has not already arrived, the client sent Expect:
  // 100-continue, and it was not sent before for this request.
  if (status == RequestReader::Status::NeedMore && !continued_ && waitsToSendBody(head)) {
    continued_ = true;
    return {.kind = FlowStep::Kind::Continue, .phase = ReadPhase::Body};
  }
  return advance(status);
}

FlowStep RequestFlow::run() {
  const bool headOnly = reader_.request().method == "HEAD";
  // A body left unread, such as a refused command's or one a GET announced, would be parsed as the
  // next request, so the connection closes instead.
  const bool close = reader_.bodyLeftUnread() || !reader_.keepAlive();
  return {.kind = FlowStep::Kind::Run,
          .request = reader_.takeRequest(),
          .headOnly = headOnly,
          .close = close};
}

FlowStep RequestFlow::refuse(ServeAnswer answer, bool unreadable) {
  const bool close = unreadable || reader_.bodyLeftUnread() || !reader_.keepAlive();
  return {.kind = FlowStep::Kind::Answer, .answer = std::move(answer), .close = close};
}

}  // namespace velmora::cli

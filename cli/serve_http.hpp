#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "cli/serve_messages.hpp"

namespace velmora::cli {

// Reads a connection's requests one at a time from its bytes as they arrive (HTTP/1.1, with
// Boost.Beast's parser). The header is capped, which also bounds how many lines it may have;
// the body is read only when asked for, once the header has passed the checks, under its own
// cap.
class RequestReader {
 public:
  enum class Status { NeedMore, HeaderRead, Complete, Malformed, HeaderTooLarge, BodyTooLarge };

  RequestReader(std::size_t maxHeaderBytes, std::size_t maxBodyBytes);
  ~RequestReader();
  RequestReader(const RequestReader&) = delete;
  RequestReader& operator=(const RequestReader&) = delete;

  // Takes more of the connection's bytes and reads on as far as they go.
  Status add(std::string_view bytes);
  // After HeaderRead: reads on into the body, from the bytes that came already.
  Status readBody();
  // Starts on the next request, from any of its bytes that came already.
  Status next();

  // The request: its header from HeaderRead on, its body too once Complete.
  const ServeRequest& request() const { return request_; }
  ServeRequest takeRequest() { return std::move(request_); }
  // Whether some byte of the current request has come.
  bool started() const;
  // Whether the header announced a body (a length above zero, or chunks) that was not read
  // whole; the connection cannot carry another request then.
  bool bodyLeftUnread() const;
  // Whether the client lets the connection carry a request after this one.
  bool keepAlive() const;

 private:
  struct Parser;
  Status parse();
  Status parseHeader();
  void readRequestLine();

  const std::size_t maxHeaderBytes_;
  const std::size_t maxBodyBytes_;
  std::unique_ptr<Parser> parser_;
  std::string unread_;           // bytes that came and were not used yet
  std::size_t scanned_ = 0;      // how much of unread_ was searched for the header's end
  std::size_t headerBytes_ = 0;  // how much of the header the parser has taken
  ServeRequest request_;
};

// The status line and header lines of an answer: the security headers, then its length, or
// chunks for an event stream, and whether the connection stays open.
std::string answerHead(const ServeAnswer& answer, bool keepAlive);
// One piece of an event stream's chunked body, and the piece that ends it.
std::string chunkOf(std::string_view text);
inline constexpr std::string_view kLastChunk = "0\r\n\r\n";
// Tells a client that waits for it (Expect: 100-continue) to send its body.
inline constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";

}  // namespace velmora::cli

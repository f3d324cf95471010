#pragma once

#include <string_view>

#include "cli/serve_handler.hpp"
#include "cli/serve_http.hpp"
#include "cli/serve_limits.hpp"
#include "cli/serve_messages.hpp"

namespace velmora::cli {

// What a connection waits for while it reads.
enum class ReadPhase {
  Idle,    // the first byte of a request
  Header,  // the rest of a header that has begun
  Body,    // the body of a command that passed the checks
};

// What a connection does next.
struct FlowStep {
  enum class Kind {
    Read,      // wait for more bytes
    Continue,  // tell the client to send its body (kContinue), then read it
    Answer,    // write `answer`, which needed nothing run
    Run,       // run `request` through the handler, off the connections' thread, and write that
  };
  Kind kind = Kind::Read;
  ReadPhase phase = ReadPhase::Idle;  // Read
  ServeAnswer answer;                 // Answer
  ServeRequest request;               // Run
  bool headOnly = false;              // Run: a HEAD request, answered without the body
  bool close = false;                 // Answer, Run: the connection ends after the answer
};

// One connection's requests, from its bytes to what to do with each, without sockets or
// threads: the transport reads, writes and runs what the steps say; the fuzz target drives it
// from memory.
class RequestFlow {
 public:
  RequestFlow(const ServeHandler& handler, const ServeLimits& limits);

  // Takes more of the connection's bytes.
  FlowStep add(std::string_view bytes);
  // After an answer that left the connection open: the next request.
  FlowStep next();

 private:
  FlowStep advance(RequestReader::Status status);
  FlowStep afterHeader();
  FlowStep run();
  // A request that could not be read whole leaves the connection where nobody can read on.
  FlowStep refuse(ServeAnswer answer, bool unreadable);

  const ServeHandler& handler_;
  RequestReader reader_;
  bool readingBody_ = false;
  bool continued_ = false;  // the client was told to send this request's body
};

}  // namespace velmora::cli

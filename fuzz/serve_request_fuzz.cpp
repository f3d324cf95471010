// `velmora-cli serve` reading whatever arrives on one connection: the bytes go through the same
// request flow (the HTTP parser, the checks, the caps) and handler (the routes, the command
// table) as in a real run, from memory instead of a socket and in pieces, as reads bring them.
// The token and the port are fixed, so seeds can pass the checks.
#include <algorithm>

#include "cli/serve_flow.hpp"
#include "cli/serve_handler.hpp"
#include "cli/serve_http.hpp"
#include "fuzz/fuzz_input.hpp"
#include "fuzz/offline_app.hpp"

namespace {

using velmora::cli::FlowStep;

constexpr int kPort = 8765;
constexpr const char* kToken = "fuzz-token";
constexpr std::size_t kReadSize = 512;
constexpr int kMaxRequests = 8;
const velmora::cli::ServeLimits kLimits{
    .maxBodyBytes = 1024 * 1024, .maxHeaderBytes = 8 * 1024, .maxStreams = 2};

struct Serving {
  velmora::fuzz::OfflineApp& app = velmora::fuzz::OfflineApp::instance();
  velmora::cli::EventStreams streams{app.feed, kLimits.maxStreams};
  velmora::cli::ServeHandler handler{streams, app.commands, {kPort, kToken}, kLimits};
};

// What a connection does with the steps, writing into nothing; an event stream gives what it
// has and ends, as when its reader goes away.
void answer(Serving& serving, const FlowStep& step) {
  velmora::cli::ServeAnswer answer =
      step.kind == FlowStep::Kind::Run ? serving.handler.answer(step.request) : step.answer;
  velmora::cli::answerHead(answer, !step.close);
  if (!answer.stream) return;
  for (const bool keepAliveDue : {false, true}) {
    if (const auto text = answer.stream->take(keepAliveDue)) velmora::cli::chunkOf(*text);
  }
  serving.streams.release(answer.stream);
}

void serve(Serving& serving, std::string_view bytes) {
  velmora::cli::RequestFlow flow(serving.handler, kLimits);
  const auto read = [&] {
    const std::string_view piece = bytes.substr(0, std::min(kReadSize, bytes.size()));
    bytes.remove_prefix(piece.size());
    return flow.add(piece);
  };
  FlowStep step = read();
  for (int requests = 0; requests < kMaxRequests;) {
    if (step.kind == FlowStep::Kind::Read || step.kind == FlowStep::Kind::Continue) {
      if (bytes.empty()) return;
      step = read();
      continue;
    }
    answer(serving, step);
    if (step.close) return;
    ++requests;
    step = flow.next();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Kept alive to the end for the same reason as the app it serves.
  static Serving& serving = *new Serving;
  serve(serving, velmora::fuzz::bytesOf(data, size));
  serving.app.settle();
  return 0;
}

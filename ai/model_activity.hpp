#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "ai/llm_client.hpp"

namespace velmora::ai {

// The model calls running now, for a progress line: what the newest one is doing and since
// when. Also remembers how the last finished call's prompt began, since a model server keeps
// only that prompt in its cache. Safe to use from several threads.
class ModelActivity {
 public:
  using Clock = std::chrono::steady_clock;

  struct Running {
    ModelProgress progress;
    Clock::time_point stageSince;
  };

  // A call starts in the Reading stage; the result names it in report and end.
  int begin(const StructuredRequest& request);
  void report(int call, const ModelProgress& progress);
  void end(int call);

  // The running call that last showed a sign of life (began, or streamed a piece), or none:
  // a server works on one request at a time, and that is the one it answers.
  std::optional<Running> newest() const;
  // Whether the last call to finish sent a prompt beginning with this text.
  bool lastPromptBeganWith(std::string_view prefix) const;
  // Returns when a call is running, or when stop is requested.
  void waitForCall(std::stop_token stop);

  // What the last finished call showed of the model server: reached, or not with the
  // sentence why. Taken once.
  struct ServerNews {
    bool reached = true;
    std::string detail;
  };
  void noteServer(ServerNews news);
  std::optional<ServerNews> takeServerNews();

 private:
  struct Call {
    Running running;
    std::string opening;  // the start of the prompt's first message
    Clock::time_point lastSign;
  };

  mutable std::mutex mutex_;
  std::condition_variable_any started_;
  std::map<int, Call> calls_;
  int nextCall_ = 1;
  std::string lastOpening_;
  std::optional<ServerNews> serverNews_;
};

}  // namespace velmora::ai

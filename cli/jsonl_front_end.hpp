#pragma once

#include <condition_variable>
#include <functional>
#include <istream>
#include <memory>
#include <mutex>
#include <ostream>

#include "app/app_shell.hpp"
#include "app/command_table.hpp"
#include "app/event_feed.hpp"

namespace velmora::cli {

// For scripts: one JSON command per input line, one JSON event per output line (the pushed
// event format of docs/events.md, plus the answers to commands). Commands are read on the
// calling thread; events are written from the feed, one whole line at a time.
class JsonlFrontEnd {
 public:
  JsonlFrontEnd(app::AppShell& shell, app::EventFeed& feed, const app::CommandTable& commands,
                std::ostream& out);
  ~JsonlFrontEnd();
  JsonlFrontEnd(const JsonlFrontEnd&) = delete;
  JsonlFrontEnd& operator=(const JsonlFrontEnd&) = delete;

  // Runs until the end of input, then waits for the running turn; one stopped at a card is
  // cancelled, which declines its cards.
  void run(std::istream& in);
  // From any thread (a stop signal's): stops the running turn, declining its cards, and
  // returns once the stream has told how it ended.
  void stopTurn();

 private:
  // What the feed's reader reaches; it holds it by shared_ptr.
  struct Output {
    explicit Output(std::ostream& out) : out(out) {}
    std::mutex mutex;  // guards out
    std::condition_variable written;
    std::ostream& out;
  };

  void handleLine(const std::string& line, long lineNumber);
  void write(const Json& event);
  void writeError(long lineNumber, const std::string& error);
  void waitForTurnOrCard();

  app::AppShell& shell_;
  const app::CommandTable& commands_;
  std::shared_ptr<Output> output_;
  std::function<void()> unsubscribe_;
};

}  // namespace velmora::cli

#pragma once

#include <istream>
#include <memory>
#include <ostream>

#include "cli/command_table.hpp"
#include "cli/state_changes.hpp"

namespace velmora::cli {

// The version every event line carries as "v"; docs/jsonl.md describes the format.
inline constexpr int kJsonlFormatVersion = 1;

// For scripts: one JSON command per input line, one JSON event per output line. Commands are
// read on the calling thread; events are written from the controller's listener, one whole
// line at a time.
class JsonlFrontEnd {
 public:
  JsonlFrontEnd(AssistantController& controller, const CommandTable& commands, std::ostream& out);
  ~JsonlFrontEnd();
  JsonlFrontEnd(const JsonlFrontEnd&) = delete;
  JsonlFrontEnd& operator=(const JsonlFrontEnd&) = delete;

  // Runs until the end of input, then waits for the running turn unless a card is waiting.
  void run(std::istream& in);

 private:
  void handleLine(const std::string& line, long lineNumber);
  void write(Json event);
  void writeError(long lineNumber, const std::string& error);
  void waitForTurnOrCard();

  AssistantController& controller_;
  const CommandTable& commands_;
  std::ostream& out_;
  std::shared_ptr<ListenerState> shared_ =
      std::make_shared<ListenerState>();  // its mutex guards out_
  std::function<void()> unsubscribe_;
};

}  // namespace velmora::cli

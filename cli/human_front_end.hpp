#pragma once

#include <istream>
#include <memory>
#include <ostream>
#include <set>

#include "cli/card_prompts.hpp"
#include "cli/command_table.hpp"
#include "cli/state_changes.hpp"

namespace velmora::cli {

// For people: typed requests and slash commands. The listener only queues what changed; the
// calling thread prints it and asks about cards, so the terminal has one writer.
class HumanFrontEnd {
 public:
  HumanFrontEnd(AssistantController& controller, const CommandTable& commands, std::istream& in,
                std::ostream& out, std::string timeZone);
  ~HumanFrontEnd();
  HumanFrontEnd(const HumanFrontEnd&) = delete;
  HumanFrontEnd& operator=(const HumanFrontEnd&) = delete;

  void run();

 private:
  void waitWhileBusy();
  void printChanges(const StateChanges& changes);
  bool answerPendingCard();
  // False when the person asked to quit.
  bool handleInput(const std::string& line);
  void runSlashCommand(const std::string& name, const std::string& argument);
  void report(const CommandResult& result);
  DisplayContext displayContext() const;

  AssistantController& controller_;
  const CommandTable& commands_;
  Terminal terminal_;
  std::string timeZone_;
  std::shared_ptr<ListenerState> shared_ = std::make_shared<ListenerState>();
  std::set<int> answeredCards_;
  std::function<void()> unsubscribe_;
};

}  // namespace velmora::cli

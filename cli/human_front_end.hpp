#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <ostream>
#include <set>

#include "app/app_shell.hpp"
#include "app/command_table.hpp"
#include "app/state_tracker.hpp"
#include "cli/card_prompts.hpp"
#include "cli/status_line.hpp"
#include "cli/terminal_input.hpp"
#include "cli/turn_interrupt.hpp"

namespace velmora::cli {

// For people: typed requests and slash commands. The listener only queues what changed; the
// calling thread prints it and asks about cards, so the terminal has one writer. While a
// request runs, Ctrl-C or a typed /cancel stops it; at a card too; at the prompt, Ctrl-C leaves.
class HumanFrontEnd {
 public:
  // liveStatus: out is a terminal, where the model's progress is rewritten in place.
  HumanFrontEnd(app::AppShell& shell, const app::CommandTable& commands, int inputFd,
                std::ostream& out, std::string timeZone, bool liveStatus);
  ~HumanFrontEnd();
  HumanFrontEnd(const HumanFrontEnd&) = delete;
  HumanFrontEnd& operator=(const HumanFrontEnd&) = delete;

  void run();

 private:
  void waitWhileBusy();
  // The next line at the prompt; nothing at the end of input or on Ctrl-C.
  std::optional<std::string> promptLine();
  // What the shell's listener reaches; it holds it by shared_ptr.
  struct Shared {
    std::mutex mutex;
    std::condition_variable changed;
    std::uint64_t generation = 0;  // of the controller the tracker follows
    app::StateTracker tracker;
    std::deque<app::StateChanges> queue;
  };

  void printChanges(const app::StateChanges& changes);
  void printChange(const app::ItemChange& change, const DisplayContext& context);
  bool answerPendingCard();
  // After /cancel at a card: stops the turn instead of answering.
  bool stopIfAsked();
  // False when the person asked to quit.
  bool handleInput(const std::string& line);
  void runSlashCommand(const std::string& name, const std::string& argument);
  void report(const app::CommandResult& result);
  DisplayContext displayContext() const;

  app::AppShell& shell_;
  const app::CommandTable& commands_;
  TurnInterrupt interrupt_;
  TerminalInput input_;
  Terminal terminal_;
  StatusLine status_;
  std::string timeZone_;
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
  std::set<int> answeredCards_;
  std::uint64_t answeredGeneration_ = 0;
  std::function<void()> unsubscribe_;
};

}  // namespace velmora::cli

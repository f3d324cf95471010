#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "core/conversation/assistant_controller.hpp"

namespace velmora::cli {

// What running a command may do, so a front end can tell the person or a script.
struct CommandFacts {
  bool changesMailbox = false;  // possibly, after the person approves
  bool sendsMail = false;
  bool callsModel = false;
};

// A command's answer: data on success, else one lower-case sentence without a full stop.
struct CommandResult {
  bool ok = true;
  Json data = Json::object();
  std::string error;
};

using CommandHandler = std::function<CommandResult(AssistantController&, const Json& args)>;

struct Command {
  std::string name;
  CommandFacts facts;
  CommandHandler run;
};

// The one table both front ends dispatch through: name -> handler and facts.
class CommandTable {
 public:
  explicit CommandTable(AssistantController& controller);

  const Command* find(std::string_view name) const;
  const std::vector<Command>& commands() const { return commands_; }
  // Never throws: a failing handler becomes an error result.
  CommandResult dispatch(std::string_view name, const Json& args) const;

 private:
  AssistantController& controller_;
  std::vector<Command> commands_;
};

// The longest request the chat accepts, in characters.
inline constexpr std::size_t kMaxRequestCharacters = 10000;

}  // namespace velmora::cli

#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"

namespace velmora::app {

// What running a command may do, so a front end can tell the person or a script.
struct CommandFacts {
  bool changesMailbox = false;  // possibly, after the person approves
  bool sendsMail = false;
  bool callsModel = false;
};

// A command's answer: data on success, else one sentence for the person.
struct CommandResult {
  bool ok = true;
  Json data = Json::object();
  std::string error;
};

using CommandHandler = std::function<CommandResult(const Json& args)>;

struct Command {
  std::string name;
  CommandFacts facts;
  CommandHandler run;
};

// The one table every front end dispatches through: the page in the window and in `serve`,
// the terminal chat and scripts. Name -> handler and facts.
class CommandTable {
 public:
  explicit CommandTable(std::vector<Command> commands);

  // A front end's own command on top of the shared ones (the terminal's file by path).
  void add(Command command);
  const Command* find(std::string_view name) const;
  const std::vector<Command>& commands() const { return commands_; }
  // Never throws: an unknown name or a failing handler becomes an error result. Arguments that
  // are not an object count as none.
  CommandResult dispatch(std::string_view name, const Json& args) const;

 private:
  std::vector<Command> commands_;
};

CommandResult commandFailure(std::string error);

}  // namespace velmora::app

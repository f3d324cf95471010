/*
 * Keeps the commands in a vector, looks them up by name and runs them, turning every failure into
 * a CommandResult with ok false and an empty data object.
 */
#include "app/command_table.hpp"

#include <algorithm>
#include <exception>

#include <fmt/format.h>

namespace velmora::app {

CommandResult commandFailure(std::string error) {
  return {false, Json::object(), std::move(error)};
}

CommandTable::CommandTable(std::vector<Command> commands) : commands_(std::move(commands)) {}

void CommandTable::add(Command command) {
  commands_.push_back(std::move(command));
}

// A linear search that returns the first match, so a command added later under an existing name is
// never found.
const Command* CommandTable::find(std::string_view name) const {
  const auto found = std::find_if(commands_.begin(), commands_.end(),
                                  [&](const Command& command) { return command.name == name; });
  return found == commands_.end() ? nullptr : &*found;
}

CommandResult CommandTable::dispatch(std::string_view name, const Json& arguments) const {
  const Command* command = find(name);
  if (!command) return commandFailure(fmt::format("unknown command \"{}\"", name));
  try {
    return command->run(arguments.is_object() ? arguments : Json::object());
  } catch (const std::exception& error) {
    return commandFailure(error.what());
  }
}

}  // namespace velmora::app

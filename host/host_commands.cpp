/*
 * Maps the page's command names to handlers over the secret store, the loopback listener and the
 * health check, and turns every outcome into a HostResult. The constructor builds a table of name
 * and closure pairs. dispatch finds the entry by name, checks that the arguments are an object or
 * null, runs the handler and converts any exception into an error text. Handlers read their
 * members through Arguments, which throws a text naming the missing or mistyped member.
 */
#include "host/host_commands.hpp"

#include <algorithm>
#include <exception>

#include "base/error.hpp"
#include "base/utf8.hpp"
#include "host/data_directory.hpp"
#include "host/health_check.hpp"
#include "host/secret_access.hpp"

namespace velmora::host {
namespace {

// Reading one command's arguments: a missing or mistyped member fails with a text naming it.
class Arguments {
 public:
  Arguments(const char* command, const Json& args) : command_(command), args_(args) {}

  std::string text(const char* name) const {
    const Json& value = member(name);
    if (!value.is_string()) refuse(name, "expected text");
    return value.get<std::string>();
  }

  std::uint64_t nonNegativeWholeNumber(const char* name) const {
    const Json& value = member(name);
    // Parsed JSON holds non-negative whole numbers as unsigned, C++ callers as signed.
    const bool wholeAndNotNegative =
        value.is_number_unsigned() || (value.is_number_integer() && value.get<std::int64_t>() >= 0);
    // For example, 30 parsed from the page is unsigned and passes; Json(-1) is signed and negative
    // and is refused; 2.5 is not a whole number and is refused.
    if (!wholeAndNotNegative) refuse(name, "expected a non-negative whole number");
    return value.get<std::uint64_t>();
  }

 private:
  const Json& member(const char* name) const {
    const auto found = args_.find(name);
    if (found == args_.end()) refuse(name, "missing");
    return *found;
  }

  [[noreturn]] void refuse(const char* name, const char* problem) const {
    // For example, a missing name in secret_read gives: invalid argument "name" for command
    // secret_read: missing.
    throw Error("invalid argument \"" + std::string(name) + "\" for command " + command_ + ": " +
                problem);
  }

  const char* command_;
  const Json& args_;
};

}  // namespace

HostCommands::HostCommands(SecretStore& secrets, PendingOAuthListener& listener,
                           DataDirectory dataDirectory)
    : secrets_(secrets),
      listener_(listener),
      dataDirectory_(dataDirectory ? std::move(dataDirectory) : DataDirectory(userDataDirectory)) {
  // Each handler is wrapped in a closure that captures this. Copying is deleted, so the table's
  // closures point at the object that built them.
  const auto bind = [this](Json (HostCommands::*handler)(const Json&) const) {
    return [this, handler](const Json& args) { return (this->*handler)(args); };
  };
  commands_ = {
      {"secret_store", bind(&HostCommands::secretStore)},
      {"secret_read", bind(&HostCommands::secretRead)},
      {"secret_delete", bind(&HostCommands::secretDelete)},
      {"oauth_listener_start", bind(&HostCommands::listenerStart)},
      {"oauth_listener_wait", bind(&HostCommands::listenerWait)},
      {"platform_health_check", bind(&HostCommands::healthCheck)},
  };
}

std::vector<std::string> HostCommands::names() const {
  std::vector<std::string> out;
  for (const Command& command : commands_) out.push_back(command.name);
  return out;
}

HostResult HostCommands::dispatch(std::string_view name, const Json& args) const {
  const auto command = std::find_if(commands_.begin(), commands_.end(),
                                    [&](const Command& entry) { return entry.name == name; });
  if (command == commands_.end()) {
    // The name comes from the page, so it is made valid UTF-8 before it is quoted in the error.
    return {false, Json(), "unknown command \"" + utf8::sanitize(name) + "\""};
  }
  try {
    if (!args.is_null() && !args.is_object()) {
      throw Error("invalid arguments for command " + command->name + ": expected a JSON object");
    }
    // Null arguments run as an empty object, so commands without arguments accept both; an array
    // or a number fails with the text above.
    return {true, command->run(args.is_object() ? args : Json::object()), ""};
  } catch (const std::exception& error) {
    return {false, Json(), utf8::sanitize(error.what())};
  }
}

Json HostCommands::secretStore(const Json& args) const {
  const Arguments in("secret_store", args);
  const std::string name = in.text("name");
  // The name is read before the value, so when both are missing the error names name.
  SecretAccess(secrets_).write(name, in.text("value"));
  return Json();
}

Json HostCommands::secretRead(const Json& args) const {
  const std::optional<std::string> value =
      SecretAccess(secrets_).read(Arguments("secret_read", args).text("name"));
  return value ? Json(*value) : Json();
}

Json HostCommands::secretDelete(const Json& args) const {
  SecretAccess(secrets_).remove(Arguments("secret_delete", args).text("name"));
  return Json();
}

Json HostCommands::listenerStart(const Json&) const {
  return Json(listener_.start());
}

Json HostCommands::listenerWait(const Json& args) const {
  const Arguments in("oauth_listener_wait", args);
  const std::string expectedState = in.text("expectedState");
  const std::uint64_t timeoutSeconds = in.nonNegativeWholeNumber("timeoutSeconds");
  return Json(listener_.wait(expectedState, timeoutSeconds));
}

Json HostCommands::healthCheck(const Json&) const {
  const std::optional<std::filesystem::path> directory = dataDirectory_();
  // A resolver that finds no directory fails the command rather than producing a report.
  if (!directory) throw Error("unknown path");
  return Json(runHealthCheck(SecretAccess(secrets_), *directory));
}

}  // namespace velmora::host

#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "host/oauth_loopback.hpp"
#include "host/secret_store.hpp"

namespace velmora::host {

// A host command's answer: the result on success, else one lower-case error text without a
// final full stop.
struct HostResult {
  bool ok = true;
  Json data;  // null, text, a port number or the health report
  std::string error;
};

// The six host commands the page calls by name, with JSON arguments:
//   secret_store {name, value}, secret_read {name}, secret_delete {name},
//   oauth_listener_start {}, oauth_listener_wait {expectedState, timeoutSeconds},
//   platform_health_check {}.
// A missing or mistyped argument is refused before the command runs. oauth_listener_wait
// blocks until the browser's redirect or the timeout: call it off the UI thread. The others
// return promptly (the secret store may show its unlock prompt).
class HostCommands {
 public:
  using DataDirectory = std::function<std::optional<std::filesystem::path>()>;

  // dataDirectory resolves the per-user data directory (userDataDirectory by default).
  HostCommands(SecretStore& secrets, PendingOAuthListener& listener,
               DataDirectory dataDirectory = {});
  HostCommands(const HostCommands&) = delete;
  HostCommands& operator=(const HostCommands&) = delete;

  // The command names, in table order.
  std::vector<std::string> names() const;
  // Never throws: every failure becomes an error result.
  HostResult dispatch(std::string_view name, const Json& args) const;

 private:
  struct Command {
    std::string name;
    // The result; failures throw with the error text.
    std::function<Json(const Json& args)> run;
  };

  Json secretStore(const Json& args) const;
  Json secretRead(const Json& args) const;
  Json secretDelete(const Json& args) const;
  Json listenerStart(const Json& args) const;
  Json listenerWait(const Json& args) const;
  Json healthCheck(const Json& args) const;

  SecretStore& secrets_;
  PendingOAuthListener& listener_;
  DataDirectory dataDirectory_;
  std::vector<Command> commands_;
};

}  // namespace velmora::host

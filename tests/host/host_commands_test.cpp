/*
 * Exercises the HostCommands dispatcher with an in-memory secret store, a real loopback listener
 * and a temporary data directory, checking each command's result or exact error text. Commands are
 * looked up by name, their JSON arguments are checked before the store or listener is used, and
 * each call comes back as a HostResult whose ok flag selects between data and error. The store can
 * be made to fail reads or writes, which lets a test show that argument checks stop a call before
 * it reaches storage.
 */
#include "host/host_commands.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <future>

#include "host/in_memory_secret_store.hpp"
#include "temp_dir.hpp"

namespace velmora::host {
namespace {

// Members are built in declaration order, so temp, store and listener exist before commands, which
// refers to store and listener and captures this to reach temp's path.
class HostCommandsTest : public ::testing::Test {
 protected:
  // The default arguments are an empty object, the form that commands taking no arguments accept.
  HostResult run(std::string_view name, const Json& args = Json::object()) const {
    return commands.dispatch(name, args);
  }
  // Records a non-fatal failure if the command succeeded, naming the command and arguments, so the
  // caller's comparison of the error text still runs and points at the right case.
  std::string errorOf(std::string_view name, const Json& args) const {
    const HostResult result = run(name, args);
    EXPECT_FALSE(result.ok) << name << " " << args.dump();
    return result.error;
  }

  test_support::TempDir temp;
  InMemorySecretStore store;
  PendingOAuthListener listener;
  // The data-directory provider returns temp/data; the health check appends mail-cache.db to it,
  // and a provider returning an empty optional gives the unknown path error tested below.
  HostCommands commands{store, listener, [this] { return std::optional(temp.path() / "data"); }};
};

TEST_F(HostCommandsTest, TheSixCommandsAreReachableByName) {
  // names() is compared with an exact vector, so adding a command or changing the registration
  // order changes this expectation.
  EXPECT_EQ(commands.names(),
            (std::vector<std::string>{"secret_store", "secret_read", "secret_delete",
                                      "oauth_listener_start", "oauth_listener_wait",
                                      "platform_health_check"}));
  // A name outside the registered set is reported with the name quoted, as an ordinary error
  // result rather than a usage failure.
  EXPECT_EQ(errorOf("secret_list", Json::object()), "unknown command \"secret_list\"");
}

TEST_F(HostCommandsTest, SecretCommands) {
  HostResult stored = run("secret_store", {{"name", "openai.apikey"}, {"value", "sk-1"}});
  EXPECT_TRUE(stored.ok);
  // A successful store returns null data, not an echo of the value.
  EXPECT_TRUE(stored.data.is_null());
  EXPECT_EQ(run("secret_read", {{"name", "openai.apikey"}}).data, "sk-1");
  // Reading or deleting a name that was never stored succeeds, with null data for the read:
  // absence is not an error.
  EXPECT_TRUE(run("secret_read", {{"name", "never.stored"}}).data.is_null());
  EXPECT_TRUE(run("secret_read", {{"name", "never.stored"}}).ok);
  EXPECT_TRUE(run("secret_delete", {{"name", "never.stored"}}).ok);
  EXPECT_TRUE(run("secret_delete", {{"name", "openai.apikey"}}).ok);
  EXPECT_TRUE(run("secret_read", {{"name", "openai.apikey"}}).data.is_null());
  // An uppercase name is refused with a fixed text that carries no storage-error prefix.
  EXPECT_EQ(errorOf("secret_store", {{"name", "OpenAI"}, {"value", "v"}}), "invalid secret name");
}

TEST_F(HostCommandsTest, MissingOrMistypedArgumentsAreRefusedBeforeTheCommandRuns) {
  // Each case fixes the exact text: the argument name, the command and the reason, which is either
  // missing or the expected type; null is not text, and timeoutSeconds refuses negatives,
  // fractions and numeric strings alike.
  const struct {
    std::string command;
    Json args;
    std::string error;
  } cases[] = {
      {"secret_store",
       {{"value", "v"}},
       "invalid argument \"name\" for command secret_store: missing"},
      {"secret_store",
       {{"name", "a"}},
       "invalid argument \"value\" for command secret_store: missing"},
      {"secret_store",
       {{"name", "a"}, {"value", 5}},
       "invalid argument \"value\" for command secret_store: expected text"},
      {"secret_store",
       {{"name", "a"}, {"value", nullptr}},
       "invalid argument \"value\" for command secret_store: expected text"},
      {"secret_read", Json::object(), "invalid argument \"name\" for command secret_read: missing"},
      {"secret_delete",
       {{"name", Json::array()}},
       "invalid argument \"name\" for command secret_delete: expected text"},
      {"oauth_listener_wait",
       {{"timeoutSeconds", 5}},
       "invalid argument \"expectedState\" for command oauth_listener_wait: missing"},
      {"oauth_listener_wait",
       {{"expectedState", "s"}},
       "invalid argument \"timeoutSeconds\" for command oauth_listener_wait: missing"},
      {"oauth_listener_wait",
       {{"expectedState", "s"}, {"timeoutSeconds", -1}},
       "invalid argument \"timeoutSeconds\" for command oauth_listener_wait: expected a "
       "non-negative whole number"},
      {"oauth_listener_wait",
       {{"expectedState", "s"}, {"timeoutSeconds", 1.5}},
       "invalid argument \"timeoutSeconds\" for command oauth_listener_wait: expected a "
       "non-negative whole number"},
      {"oauth_listener_wait",
       {{"expectedState", "s"}, {"timeoutSeconds", "300"}},
       "invalid argument \"timeoutSeconds\" for command oauth_listener_wait: expected a "
       "non-negative whole number"},
      {"secret_read", Json::array({"name"}),
       "invalid arguments for command secret_read: expected a JSON object"},
  };
  // With every store access failing, a case that reached the store would produce this storage text
  // instead of the expected argument error.
  store.failReads("Platform secure storage failure: must not be reached");
  store.failWrites("Platform secure storage failure: must not be reached");
  for (const auto& c : cases) EXPECT_EQ(errorOf(c.command, c.args), c.error);
  // The listener was not touched: no wait ran.
  EXPECT_EQ(errorOf("oauth_listener_wait", {{"expectedState", "s"}, {"timeoutSeconds", 0}}),
            "no sign-in is in progress");
}

TEST_F(HostCommandsTest, CommandsWithoutArgumentsAcceptNullAndIgnoreExtraMembers) {
  // A JSON null stands for no arguments, and start returns the listener's port as an unsigned
  // number.
  const HostResult started = run("oauth_listener_start", Json());
  ASSERT_TRUE(started.ok) << started.error;
  EXPECT_TRUE(started.data.is_number_unsigned());
  // A second start also succeeds, with an argument member the command does not use.
  EXPECT_TRUE(run("oauth_listener_start", {{"unused", 1}}).ok);
  EXPECT_TRUE(run("secret_read", {{"name", "x"}, {"extra", true}}).ok);
}

TEST_F(HostCommandsTest, ListenerThroughTheDispatcher) {
  const HostResult started = run("oauth_listener_start");
  ASSERT_TRUE(started.ok) << started.error;
  // The range checks make the uint16_t cast for htons below exact.
  const int port = started.data.get<int>();
  ASSERT_GE(port, 1);
  ASSERT_LE(port, 65535);
  // The wait runs on another thread because it blocks until a request arrives or 30 seconds pass;
  // the listener is already started, so the connect below has a port to reach.
  auto waited = std::async(std::launch::async, [&] {
    return run("oauth_listener_wait", {{"expectedState", "xyz"}, {"timeoutSeconds", 30}});
  });
  const int client = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  // The state equals expectedState, so the wait resolves to the code parameter, abc.
  const std::string request = "GET /callback?state=xyz&code=abc HTTP/1.1\r\n\r\n";
  ::send(client, request.data(), request.size(), MSG_NOSIGNAL);
  const HostResult result = waited.get();
  ::close(client);
  EXPECT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.data, "abc");
  // A finished wait ends the pending sign-in: a second wait, even with timeout 0, reports that
  // none is in progress instead of timing out.
  EXPECT_EQ(errorOf("oauth_listener_wait", {{"expectedState", "xyz"}, {"timeoutSeconds", 0}}),
            "no sign-in is in progress");
}

TEST_F(HostCommandsTest, HealthCheckThroughTheDispatcher) {
  const HostResult result = run("platform_health_check");
  ASSERT_TRUE(result.ok) << result.error;
  // Comparing the dump() output makes both member order and value types count; the path is the
  // provider's directory plus mail-cache.db.
  EXPECT_EQ(result.data.dump(),
            Json({{"database_unlocked", true},
                  {"database_path", (temp.path() / "data" / "mail-cache.db").string()},
                  {"keychain_working", true},
                  {"detail", "Encrypted database opened successfully."}})
                .dump());
}

// Without the fixture, the provider returns an empty optional and the health check fails as a
// whole.
TEST(HostCommands, HealthCheckWithoutADataDirectoryFailsWithUnknownPath) {
  InMemorySecretStore store;
  PendingOAuthListener listener;
  const HostCommands commands(store, listener,
                              [] { return std::optional<std::filesystem::path>(); });
  const HostResult result = commands.dispatch("platform_health_check", Json::object());
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.error, "unknown path");
}

TEST(HostCommands, HealthCheckThatFailsAsAWholeGivesItsText) {
  test_support::TempDir temp;
  InMemorySecretStore store;
  // With reads failing, the health check returns an error result instead of data, and the store's
  // text is wrapped twice, first as a secure storage error and then as a database error.
  store.failReads("Couldn't access platform secure storage: no Secret Service");
  PendingOAuthListener listener;
  // Here the data directory is the temporary root itself, not the fixture's data subdirectory.
  const HostCommands commands(store, listener, [&] { return std::optional(temp.path()); });
  const HostResult result = commands.dispatch("platform_health_check", Json::object());
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.error,
            "database error: secure storage error: Couldn't access platform secure storage: no "
            "Secret Service");
}

}  // namespace
}  // namespace velmora::host

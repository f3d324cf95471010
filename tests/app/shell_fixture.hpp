/*
 * Fixture for tests of the app shell. MemorySecrets keeps secrets in a mutex-guarded map and can
 * be set to fail every write. ShellTest gives each test its own preference file in a randomly
 * named temporary folder, shared secrets, a curl client, UTC time, a fake model server in place of
 * the model's base URL, and no model warm-up. Call start() before any helper that uses shell:
 * waitFor, pendingCard, showTrashCard and askSomething all dereference it. The helpers queue the
 * model's scripted reply before they send the request that consumes it.
 */
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <thread>

#include "app/app_shell.hpp"
#include "base/error.hpp"
#include "base/file_preference_store.hpp"
#include "net/curl_http_client.hpp"
#include "tests/fakes/fake_model_server.hpp"

namespace velmora::testing {

// The secret store's stand-in; only tests use it.
class MemorySecrets final : public app::SecretAccess {
 public:
  std::optional<std::string> read(const std::string& name) override {
    std::lock_guard lock(mutex);
    const auto found = values.find(name);
    // An unknown name gives nullopt rather than an empty string.
    if (found == values.end()) return std::nullopt;
    return found->second;
  }
  void write(const std::string& name, const std::string& value) override {
    std::lock_guard lock(mutex);
    // The check runs under the lock. While failWrites is set, nothing is stored and the caller
    // gets an Error.
    if (failWrites) throw Error("secure storage error: the store is locked");
    values[name] = value;
  }
  void remove(const std::string& name) override {
    std::lock_guard lock(mutex);
    values.erase(name);
  }

  std::mutex mutex;
  std::map<std::string, std::string> values;
  bool failWrites = false;
};

// A shell on a throwaway preference file and a scripted model server.
class ShellTest : public ::testing::Test {
 protected:
  // The random suffix keeps concurrent or leftover runs from sharing a preference folder.
  ShellTest() {
    std::random_device random;
    folder =
        std::filesystem::temp_directory_path() / ("velmora-app-test-" + std::to_string(random()));
    std::filesystem::create_directories(folder);
    preferences = std::make_shared<FilePreferenceStore>(folder / "preferences.json");
    // The fake server lists one model, the one the shell is expected to find.
    model.setModels({"gpt-oss:20b"});
  }
  ~ShellTest() override {
    // The shell is destroyed first, so it is gone before the folder holding its preference file is
    // deleted.
    shell.reset();
    std::filesystem::remove_all(folder);
  }

  // Each call makes a new HTTP client but reuses the same preference store and secrets. A second
  // start() in one test therefore sees what the first shell saved.
  app::AppShellOptions options() {
    app::AppShellOptions options;
    options.preferences = preferences;
    options.secrets = secrets;
    options.http = std::make_shared<net::CurlHttpClient>();
    options.timeZone = "UTC";
    options.overrides.ollamaBaseUrl = model.baseUrl();
    options.warmUpModel = false;
    return options;
  }

  app::AppShell& start() {
    // Replaces any earlier shell, destroying it before the new one is used.
    shell = std::make_unique<app::AppShell>(options());
    return *shell;
  }

  // Polls the shell until the condition holds; fails the test after a generous deadline.
  void waitFor(const std::function<bool(const app::ShellSnapshot&)>& condition, const char* what) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Checks the shell's snapshot every 5 ms for up to 30 seconds. FAIL() returns only from this
    // function, so the caller keeps running after a timeout.
    while (!condition(shell->snapshot())) {
      if (std::chrono::steady_clock::now() > deadline) FAIL() << "timed out waiting for " << what;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  // Returns the first confirmation card still pending in the current snapshot, or nullptr if there
  // is none.
  const ChatItem* pendingCard() {
    for (const ChatItem& item : shell->snapshot().controller->items) {
      if (item.kind == "confirmation" && item.status == "pending") return &item;
    }
    return nullptr;
  }

  // Starts a trash request and waits until its first confirmation card is shown.
  void showTrashCard() {
    model.addChatReply({.content = trashPlan()});
    // ASSERT_TRUE in a void helper returns from the helper only, so a refused send skips the wait
    // below.
    ASSERT_TRUE(shell->controller()->send("move the 3 newest emails to trash"));
    waitFor([&](const auto&) { return pendingCard() != nullptr; }, "a confirmation card");
  }

  // A request the model answers with a question: a quick turn that changes nothing.
  void askSomething(const std::string& text) {
    // An empty step list plus a clarificationQuestion makes the turn a question, with no action to
    // confirm.
    model.addChatReply({.content = Json::parse(
                            R"({"summaryForUser": "", "steps": [],
                                "clarificationQuestion": "Which emails do you mean?"})")});
    ASSERT_TRUE(shell->controller()->send(text));
  }

  // One trash_emails step with id "s1", whose query selects at most three emails.
  static Json trashPlan() {
    return Json::parse(R"({"summaryForUser": "I'll move them to Trash.", "steps": [
        {"type": "trash_emails", "stepId": "s1",
         "target": {"kind": "query", "query": {"limit": 3}}}]})");
  }

  std::filesystem::path folder;
  std::shared_ptr<FilePreferenceStore> preferences;
  std::shared_ptr<MemorySecrets> secrets = std::make_shared<MemorySecrets>();
  fakes::FakeModelServer model;
  std::unique_ptr<app::AppShell> shell;
};

}  // namespace velmora::testing

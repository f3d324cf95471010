/*
 * Tests the shell that owns the mailbox, the conversation controller, stored preferences and
 * secrets. Starting over replaces both the demo mailbox and the controller, while saving settings
 * replaces only the controller; either raises the snapshot's generation. Other tests cover a
 * replaced controller: its waiting card can no longer be answered and its events are not passed
 * on. They also check that a notification may still read the snapshot while the shell is
 * destroyed. Further cases cover how keys are trimmed, stored and forgotten, that run overrides
 * are never persisted, and that theme and sidebar values are validated.
 */
#include "app/app_shell.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app/app_commands.hpp"
#include "mail/model/mail_query.hpp"
#include "tests/app/shell_fixture.hpp"

namespace velmora::testing {
namespace {

// Ids of the three newest emails, used to tell a changed mailbox from one rebuilt from scratch.
std::vector<std::string> newestIds(MailProvider& mailbox) {
  std::vector<std::string> ids;
  for (const EmailRecord& email : mailbox.searchEmails({.limit = 3})) ids.push_back(email.id);
  return ids;
}

TEST_F(ShellTest, StartOverGivesAFreshDemoMailboxAndAnEmptyConversation) {
  start();
  const auto firstMailbox = shell->mailbox();
  const std::vector<std::string> before = newestIds(*firstMailbox);
  // Changes of the old mailbox do not survive a start over.
  ASSERT_TRUE(firstMailbox->moveEmailsToTrash({before[0]}).front().succeeded);
  askSomething("hello");
  waitFor([](const auto& s) { return !s.controller->items.empty(); }, "the user's item");
  shell->controller()->waitUntilIdle();
  const std::uint64_t generation = shell->snapshot().generation;

  shell->startOver();

  const app::ShellSnapshot after = shell->snapshot();
  EXPECT_GT(after.generation, generation);
  EXPECT_TRUE(after.controller->items.empty());
  // One start over so far, so restartCount is 1.
  EXPECT_EQ(after.app->restartCount, 1);
  EXPECT_NE(shell->mailbox(), firstMailbox);
  // A different mailbox object whose newest ids match the first one before its trash.
  EXPECT_EQ(newestIds(*shell->mailbox()), before);
}

TEST_F(ShellTest, NewSettingsKeepTheMailboxButStartANewConversation) {
  start();
  const auto mailbox = shell->mailbox();
  ai::AiSettings settings = shell->appState().settings;
  settings.model = "other-model";
  // No key or access code is passed, so only the settings change; they reach both the app state
  // and the preferences.
  shell->saveSettings(settings, std::nullopt, std::nullopt);
  EXPECT_EQ(shell->mailbox(), mailbox);
  EXPECT_EQ(shell->appState().settings.model, "other-model");
  EXPECT_EQ(ai::loadAiSettings(*preferences).model, "other-model");
}

TEST_F(ShellTest, ReplacingTheControllerWhileACardWaitsChangesNothing) {
  // Both ways of replacing the controller go through the same checks, each round with a fresh
  // shell.
  for (const bool startOver : {true, false}) {
    SCOPED_TRACE(startOver ? "start over" : "new settings");
    start();
    const auto mailbox = shell->mailbox();
    const std::vector<std::string> before = newestIds(*mailbox);
    showTrashCard();
    const int cardId = pendingCard()->id;
    // Built before the replacement and still used after it.
    const app::CommandTable commands = app::appCommands(*shell);

    if (startOver) {
      shell->startOver();
    } else {
      shell->saveSettings(shell->appState().settings, std::nullopt, std::nullopt);
    }
    // Waiting out the new controller's first check keeps its notifications out of the count below.
    waitFor([](const auto& s) { return s.controller->connection.state != "checking"; },
            "the new controller's connection check");
    // A page still showing the old card cannot approve it any more.
    EXPECT_FALSE(
        commands.dispatch("answer_confirmation", {{"itemId", cardId}, {"approved", true}}).ok);
    std::atomic<int> notifications{0};
    const auto unsubscribe = shell->subscribe([&] { ++notifications; });
    // The old run now unwinds: its card is declined and its last items are dropped.
    shell->waitUntilRetired();

    // Any notification during retirement would have come from the old run.
    EXPECT_EQ(notifications.load(), 0) << "a replaced controller's event came through";
    unsubscribe();
    // The declined card left the trash untouched.
    EXPECT_EQ(newestIds(*mailbox), before);
    EXPECT_TRUE(shell->snapshot().controller->items.empty());
    // Drops the shell so the next round's start() builds a new one.
    shell.reset();
  }
}

TEST_F(ShellTest, ANotificationStillRunningWhileTheShellClosesCanReadItsState) {
  app::AppShell& closing = start();
  const std::thread::id testThread = std::this_thread::get_id();
  std::atomic<bool> heldOne{false};
  std::atomic<bool> readAfterClose{false};
  // The connection check's notification is held until the shell has begun closing, as when a
  // reader catches up at the moment the window goes away.
  shell->subscribe([&] {
    // Notifications on the test thread, and every one after the first held one, return at once, so
    // only one background notification blocks.
    if (std::this_thread::get_id() == testThread || heldOne.exchange(true)) return;
    while (closing.controller()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The snapshot is read after closing began; an empty item list is what the new conversation
    // holds.
    readAfterClose = closing.snapshot().controller->items.empty();
  });
  // Starting over sets off the connection check whose notification gets held.
  shell->startOver();
  while (!heldOne) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Destroys the shell while the held notification still waits; the test passes only if that read
  // completes.
  shell.reset();
  EXPECT_TRUE(readAfterClose);
}

TEST_F(ShellTest, SavingSettingsStoresTheKeyFirstAndNothingWhenItFails) {
  start();
  ai::AiSettings settings;
  settings.aiProvider = "openai";
  settings.openaiConsent = true;

  // With secret writes failing, saving throws before the settings are written, so the stored
  // provider stays ollama and no key is marked saved.
  secrets->failWrites = true;
  EXPECT_THROW(shell->saveSettings(settings, " sk-test ", std::nullopt), Error);
  EXPECT_EQ(ai::loadAiSettings(*preferences).aiProvider, "ollama");
  EXPECT_FALSE(shell->appState().apiKeySaved);

  secrets->failWrites = false;
  try {
    // A key that is blank after trimming is refused rather than stored.
    shell->saveSettings(settings, "   ", std::nullopt);
    ADD_FAILURE() << "a blank key was saved";
  } catch (const Error& error) {
    EXPECT_STREQ(error.what(), "The API key is empty.");
  }

  shell->saveSettings(settings, " sk-test ", std::nullopt);
  // The key is stored trimmed, and the data destination follows the chosen provider.
  EXPECT_EQ(secrets->read("openai.apikey"), "sk-test");
  EXPECT_TRUE(shell->appState().apiKeySaved);
  EXPECT_EQ(shell->appState().dataDestination, "openai");
  EXPECT_EQ(ai::loadAiSettings(*preferences).aiProvider, "openai");

  // Forgetting the API-key slot deletes the stored key and clears the saved flag.
  shell->forgetCredential(app::kApiKeySlot);
  EXPECT_FALSE(secrets->read("openai.apikey"));
  EXPECT_FALSE(shell->appState().apiKeySaved);
}

TEST_F(ShellTest, ACredentialArrivingForTheSelectedBackEndStartsANewConversation) {
  ai::AiSettings settings;
  settings.aiProvider = "openai";
  ai::saveAiSettings(*preferences, settings);
  // The key is already in the store at start, with spaces around it.
  secrets->values["openai.apikey"] = " sk-stored ";
  start();
  waitFor([](const auto& s) { return s.app->apiKeySaved; }, "the stored key");
  // The key's arrival replaced the first controller, so the generation is at least 2.
  EXPECT_GE(shell->snapshot().generation, 2u);
  // Consent is still missing, and the new controller's check says so.
  waitFor([](const auto& s) { return s.controller->connection.state == "error"; },
          "the connection check");
  EXPECT_EQ(shell->snapshot().controller->connection.detail,
            "Open AI settings and confirm that email text may be sent to OpenAI.");
}

TEST_F(ShellTest, ARunCanUseAnotherBackEndWithAKeyFromOutsideTheStore) {
  secrets->values["openai.apikey"] = "sk-stored";
  app::AppShellOptions runOptions = options();
  runOptions.overrides.aiProvider = "openai";
  runOptions.overrides.openaiConsent = true;
  runOptions.overrides.openaiBaseUrl = model.baseUrl() + "/v1";
  runOptions.overrides.model = "gpt-oss:20b";
  // This key, trimmed, is sent as the Bearer token in place of the stored one.
  runOptions.runApiKey = " sk-run ";
  shell = std::make_unique<app::AppShell>(runOptions);
  waitFor([](const auto& s) { return s.controller->connection.state == "ok"; },
          "the connection check");
  EXPECT_EQ(shell->snapshot().controller->connection.detail,
            "Connected. Model \"gpt-oss:20b\" is available.");
  EXPECT_EQ(model.requests().front().authorization, "Bearer sk-run");
  // With these overrides the destination is reported as other.
  EXPECT_EQ(shell->appState().dataDestination, "other");
  // Nothing of the run's choices is stored.
  EXPECT_EQ(ai::loadAiSettings(*preferences), ai::AiSettings{});
  EXPECT_EQ(secrets->read("openai.apikey"), "sk-stored");
}

TEST_F(ShellTest, ThemeAndSidebarAreRememberedAndCheckedAtTheDoor) {
  start();
  shell->setTheme("dark");
  shell->setSidebar("closed");
  // An unknown theme is refused with an Error.
  EXPECT_THROW(shell->setTheme("purple"), Error);
  shell.reset();
  // An invalid value written under the sidebar key while the shell is closed is dropped on load,
  // while the valid theme survives.
  preferences->set("tessaly.sidebar.v1", "sideways");  // edited by hand
  start();
  EXPECT_EQ(shell->appState().theme, "dark");
  EXPECT_EQ(shell->appState().sidebar, std::nullopt);
}

}  // namespace
}  // namespace velmora::testing

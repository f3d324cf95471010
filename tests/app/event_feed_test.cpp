/*
 * Tests the feed that turns shell changes into JSON lines for its readers. Each reader first gets
 * a full snapshot event with version 2, then only change events such as item, busy and app, until
 * starting over sends a fresh snapshot. The fixture parses every line into a list guarded by a
 * mutex, since the test reads it while lines keep arriving. A second test checks that listed
 * emails carry the same importance verdict that assessImportance gives.
 */
#include "app/event_feed.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/execution/importance.hpp"
#include "tests/app/shell_fixture.hpp"

namespace velmora::testing {
namespace {

class FeedTest : public ShellTest {
 protected:
  // Returns a copy taken under the lock, so callers can inspect it while more lines arrive.
  std::vector<Json> received() {
    std::lock_guard lock(mutex);
    return events;
  }
  // Subscribes a collector and returns the feed's unsubscribe function, which each test calls at
  // its end.
  std::function<void()> read(app::EventFeed& feed) {
    return feed.subscribe([this](const std::string& line) {
      std::lock_guard lock(mutex);
      events.push_back(Json::parse(line));
    });
  }
  bool seen(const std::function<bool(const Json&)>& match) {
    const std::vector<Json> all = received();
    return std::any_of(all.begin(), all.end(), match);
  }

  std::mutex mutex;
  std::vector<Json> events;
};

TEST_F(FeedTest, EachReaderStartsWithASnapshotAndThenGetsOnlyChanges) {
  start();
  app::EventFeed feed(*shell);
  const auto stop = read(feed);
  askSomething("hello");
  waitFor(
      [&](const auto&) {
        // The turn is over once a busy event reports false.
        return seen([](const Json& e) { return e["event"] == "busy" && e["busy"] == false; });
      },
      "the turn to end");
  const std::vector<Json> events = received();
  EXPECT_EQ(events.front()["event"], "snapshot");
  EXPECT_EQ(events.front()["v"], 2);
  EXPECT_TRUE(events.front()["controller"]["items"].empty());
  // Only the first event may be a snapshot until the conversation is replaced.
  for (std::size_t i = 1; i < events.size(); ++i) EXPECT_NE(events[i]["event"], "snapshot");
  EXPECT_TRUE(seen([](const Json& e) {
    return e["event"] == "item" && e["change"] == "added" && e["item"]["text"] == "hello";
  }));

  // A new conversation is a new snapshot; a preference is an app event.
  shell->startOver();
  shell->setSidebar("closed");
  const std::vector<Json> later = received();
  // The search skips the first event, so it finds the snapshot sent for the start over.
  const auto snapshot = std::find_if(later.begin() + 1, later.end(),
                                     [](const Json& e) { return e["event"] == "snapshot"; });
  ASSERT_NE(snapshot, later.end());
  EXPECT_EQ((*snapshot)["app"]["restartCount"], 1);
  EXPECT_TRUE((*snapshot)["controller"]["items"].empty());
  // The new conversation's connection check may report before or after the preference.
  EXPECT_TRUE(std::any_of(snapshot, later.end(), [](const Json& e) {
    return e["event"] == "app" && e["app"]["sidebar"] == "closed";
  }));
  stop();
}

TEST_F(FeedTest, ListedEmailsCarryTheirImportance) {
  // The scripted reply asks for one email search with a limit of 30, which yields an emails item.
  model.addChatReply({.content = Json::parse(R"({"summaryForUser": "Here they are.", "steps": [
      {"type": "search_emails", "stepId": "s1", "query": {"limit": 30}}]})")});
  start();
  app::EventFeed feed(*shell);
  const auto stop = read(feed);
  ASSERT_TRUE(shell->controller()->send("show me the last 30 emails"));
  waitFor(
      [&](const auto&) {
        return seen(
            [](const Json& e) { return e["event"] == "item" && e["item"]["kind"] == "emails"; });
      },
      "the list");
  const app::ShellSnapshot state = shell->snapshot();
  const auto& items = state.controller->items;
  const auto list = std::find_if(items.begin(), items.end(),
                                 [](const ChatItem& item) { return item.kind == "emails"; });
  ASSERT_NE(list, items.end());
  for (const Json& event : received()) {
    if (event["event"] != "item" || event["item"]["kind"] != "emails") continue;
    const Json& emails = event["item"]["emails"];
    ASSERT_EQ(emails.size(), list->emails.size());
    for (std::size_t i = 0; i < emails.size(); ++i) {
      // Each email in the event must carry the flag and reasons that assessImportance computes for
      // the same email in the controller's list.
      const ImportanceVerdict verdict = assessImportance(list->emails[i]);
      EXPECT_EQ(emails[i]["importance"]["important"], verdict.isImportant);
      EXPECT_EQ(emails[i]["importance"]["reasons"], Json(verdict.reasons));
    }
  }
  stop();
}

}  // namespace
}  // namespace velmora::testing

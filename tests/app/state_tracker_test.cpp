/*
 * Tests StateTracker. Each call to advance compares a new controller state with the previous one
 * and reports items added, changed (same id, new revision) or removed, matching items by id rather
 * than position. It also reports busy, documents and connection only when they differ. In the
 * expected lists, additions and changes come in the new state's order and removals follow. The
 * helpers build items and shared states, and summary reduces changes to (name, id) pairs.
 */
#include "app/state_tracker.hpp"

#include <gtest/gtest.h>

namespace velmora::testing {
namespace {

// Kind defaults to "note"; the tests use "working" for the in-progress line.
ChatItem item(int id, std::uint64_t revision, std::string kind = "note") {
  ChatItem out;
  out.id = id;
  out.revision = revision;
  out.kind = std::move(kind);
  return out;
}

std::shared_ptr<const ControllerState> state(std::vector<ChatItem> items) {
  auto out = std::make_shared<ControllerState>();
  for (ChatItem& item : items) out->items.push_back(std::move(item));
  return out;
}

// Keeps report order, so the comparisons below also check that order.
std::vector<std::pair<std::string, int>> summary(const app::StateChanges& changes) {
  std::vector<std::pair<std::string, int>> out;
  for (const app::ItemChange& change : changes.items) {
    out.emplace_back(app::changeName(change.kind), change.item.id);
  }
  return out;
}

using Changes = std::vector<std::pair<std::string, int>>;

TEST(StateTracker, ReportsWhatChangedByIdAndRevision) {
  app::StateTracker tracker;
  EXPECT_EQ(summary(tracker.advance(state({item(1, 1), item(2, 2, "working")}))),
            (Changes{{"added", 1}, {"added", 2}}));
  // An item inserted before the working line shifts it; only the new one is news.
  EXPECT_EQ(summary(tracker.advance(state({item(1, 1), item(3, 3), item(2, 2, "working")}))),
            (Changes{{"added", 3}}));
  // Item 1's revision goes from 1 to 4, so it is "changed". Item 2 is absent, so it is "removed"
  // and listed after the change.
  EXPECT_EQ(summary(tracker.advance(state({item(1, 4), item(3, 3)}))),
            (Changes{{"changed", 1}, {"removed", 2}}));
  // Passing an identical state again reports nothing.
  EXPECT_TRUE(tracker.advance(state({item(1, 4), item(3, 3)})).empty());
  // A removal in front and an addition behind in one step.
  EXPECT_EQ(summary(tracker.advance(state({item(3, 3), item(7, 7), item(8, 8, "working")}))),
            (Changes{{"added", 7}, {"added", 8}, {"removed", 1}}));
  // Item 7's revision goes from 7 to 9, so it is changed, and item 8 is gone.
  EXPECT_EQ(summary(tracker.advance(state({item(3, 3), item(7, 9)}))),
            (Changes{{"changed", 7}, {"removed", 8}}));
}

TEST(StateTracker, ReportsBusyDocumentsAndConnectionOnlyWhenTheyChange) {
  app::StateTracker tracker;
  auto next = std::make_shared<ControllerState>();
  next->busy = true;
  next->documents = {"prices.txt"};
  const app::StateChanges first = tracker.advance(next);
  EXPECT_EQ(first.busy, true);
  EXPECT_EQ(first.documents, std::vector<std::string>{"prices.txt"});
  // The state leaves connection at its default, so no connection change is reported.
  EXPECT_FALSE(first.connection);
  // A copy of the last state has equal busy and documents, so the second advance is empty.
  auto same = std::make_shared<ControllerState>(*next);
  EXPECT_TRUE(tracker.advance(same).empty());
}

}  // namespace
}  // namespace velmora::testing

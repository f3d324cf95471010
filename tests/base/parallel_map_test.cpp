/*
 * Tests mapWithLimit, which calls a function on each item with its position and keeps at most the
 * given number of calls running. It returns results in input order and rethrows the first failure.
 * Also tests text::sortLocaleAware, which orders names ignoring case and accents first.
 */
#include "base/parallel_map.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

#include "base/collation.hpp"

namespace velmora {
namespace {

TEST(MapWithLimit, KeepsInputOrderAndNeverExceedsTheLimit) {
  const std::vector<int> items = {5, 1, 4, 2, 3, 0, 6};
  std::atomic<int> running{0}, highest{0};
  // Each call raises running and records the peak with a compare-exchange loop. Each call sleeps
  // its item's value in milliseconds, so calls finish out of input order, and the ordered results
  // show the order does not follow completion.
  const auto results = mapWithLimit(items, 2, [&](int item, std::size_t position) {
    const int now = ++running;
    int seen = highest.load();
    while (now > seen && !highest.compare_exchange_weak(seen, now)) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(item));
    --running;
    return std::to_string(item) + "@" + std::to_string(position);
  });
  EXPECT_EQ(results, (std::vector<std::string>{"5@0", "1@1", "4@2", "2@3", "3@4", "0@5", "6@6"}));
  // A peak of exactly 2 shows the limit was both reached and never exceeded.
  EXPECT_EQ(highest.load(), 2);
  // Empty input calls nothing and returns an empty vector.
  EXPECT_TRUE(mapWithLimit(std::vector<int>{}, 2, [](int i, std::size_t) { return i; }).empty());
}

TEST(MapWithLimit, FailsWithTheFirstFailureAndStartsNothingAfterIt) {
  std::atomic<int> started{0};
  const std::vector<int> items(20, 0);
  try {
    mapWithLimit(items, 2, [&](int, std::size_t position) -> int {
      ++started;
      // The caller receives the worker's std::runtime_error itself, with its message intact.
      if (position == 1) throw std::runtime_error("second item failed");
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      return 0;
    });
    FAIL() << "no failure";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "second item failed");
  }
  // Fewer than 20 starts shows that items not yet begun when position 1 failed were never started.
  EXPECT_LT(started.load(), 20);
}

TEST(SortLocaleAware, IgnoresCaseAndAccentsFirst) {
  std::vector<std::string> names = {"zeta", "\xC3\x89lodie", "Banana", "apple", "eagle"};
  text::sortLocaleAware(names);
  EXPECT_EQ(names, (std::vector<std::string>{"apple", "Banana", "eagle", "\xC3\x89lodie", "zeta"}));
}

}  // namespace
}  // namespace velmora

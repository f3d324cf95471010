#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <vector>

namespace velmora {

// Runs operation(item, position) for every item, at most `limit` at a time, and returns the
// results in the items' order. Workers share one position counter. After the first failure no
// new item is started; the running ones finish, then that first failure is rethrown.
template <typename Item, typename Operation>
auto mapWithLimit(const std::vector<Item>& items, std::size_t limit, Operation operation)
    -> std::vector<std::invoke_result_t<Operation&, const Item&, std::size_t>> {
  using Result = std::invoke_result_t<Operation&, const Item&, std::size_t>;
  std::vector<std::optional<Result>> slots(items.size());
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::exception_ptr firstFailure;
  std::mutex failureMutex;

  const auto work = [&] {
    for (std::size_t position; !failed.load() && (position = next++) < items.size();) {
      try {
        slots[position].emplace(operation(items[position], position));
      } catch (...) {
        std::lock_guard lock(failureMutex);
        if (!firstFailure) firstFailure = std::current_exception();
        failed.store(true);
      }
    }
  };

  const std::size_t workers = std::min(std::max<std::size_t>(limit, 1), items.size());
  std::vector<std::jthread> threads;
  for (std::size_t i = 1; i < workers; ++i) threads.emplace_back(work);
  if (workers > 0) work();  // the calling thread is one of the workers
  threads.clear();          // joins
  if (firstFailure) std::rethrow_exception(firstFailure);

  std::vector<Result> results;
  results.reserve(items.size());
  for (auto& slot : slots) results.push_back(std::move(*slot));
  return results;
}

}  // namespace velmora

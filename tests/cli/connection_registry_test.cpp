#include "cli/connection_registry.hpp"

#include <gtest/gtest.h>

#include <string>

namespace velmora::testing {
namespace {

using Phase = cli::ConnectionRegistry::Phase;

TEST(ConnectionRegistryTest, MakesRoomFromTheLongestIdleThenTheSlowestHeaderNeverABusyOne) {
  cli::ConnectionRegistry registry(4);
  std::string closed;
  const auto add = [&](char name, Phase phase) {
    const auto id = registry.add([&closed, name] { closed += name; });
    registry.setPhase(id, phase);
    return id;
  };
  const auto slowHeader = add('h', Phase::ReadingHeader);
  const auto oldIdle = add('o', Phase::Idle);
  add('b', Phase::Busy);
  const auto newIdle = add('n', Phase::Idle);
  // Idle again after a request: now the one that has waited least.
  registry.setPhase(oldIdle, Phase::Busy);
  registry.setPhase(oldIdle, Phase::Idle);

  EXPECT_TRUE(registry.makeRoom());
  EXPECT_EQ(closed, "n");
  EXPECT_EQ(registry.size(), 3u);
  add('x', Phase::Busy);
  EXPECT_TRUE(registry.makeRoom());
  EXPECT_EQ(closed, "no");
  add('y', Phase::Busy);
  EXPECT_TRUE(registry.makeRoom());
  EXPECT_EQ(closed, "noh");
  add('z', Phase::Busy);
  EXPECT_FALSE(registry.makeRoom());
  EXPECT_EQ(closed, "noh");

  // A connection that closes on its own leaves; one closed for room is not closed twice.
  registry.remove(newIdle);
  registry.remove(slowHeader);
  EXPECT_EQ(registry.size(), 4u);
  registry.closeAll();
  EXPECT_EQ(closed.size(), 7u);
  EXPECT_EQ(registry.size(), 0u);
}

}  // namespace
}  // namespace velmora::testing

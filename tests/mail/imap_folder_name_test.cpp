#include "mail/imap/imap_folder_name.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(ImapFolderNameTest, SpellsNamesInModifiedUtf7BothWays) {
  const std::pair<const char*, const char*> cases[] = {
      {"Clients", "Clients"},
      {"Rechnungen Müller", "Rechnungen M&APw-ller"},
      {"R&D", "R&-D"},
      {"日本語", "&ZeVnLIqe-"},
      {"Trips 🌍", "Trips &2DzfDQ-"},
  };
  for (const auto& [utf8, server] : cases) {
    EXPECT_EQ(encodeFolderName(utf8), server) << utf8;
    EXPECT_EQ(decodeFolderName(server), utf8) << server;
  }
}

TEST(ImapFolderNameTest, KeepsAMalformedRunAsItStands) {
  EXPECT_EQ(decodeFolderName("A&*%-B"), "A&*%-B");
  EXPECT_EQ(decodeFolderName("Open & never closed"), "Open & never closed");
}

}  // namespace
}  // namespace velmora

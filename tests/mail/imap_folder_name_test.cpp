#include "mail/imap/imap_folder_name.hpp"

#include <gtest/gtest.h>

#include "mail/imap/imap_folders.hpp"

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

// A name comes as an atom, a quoted string or a literal; a literal's bytes are the name
// exactly, spaces at its ends included, and one shorter than it says names no folder.
TEST(ImapFolderListTest, ReadsEachNameAsTheServerSpelledIt) {
  const std::pair<std::string, std::string> cases[] = {
      {"* LIST (\\HasNoChildren) \"/\" Work", "Work"},
      {"* LIST () \".\" \"Sent Items\"  ", "Sent Items"},
      {"* LIST () \"/\" \"Say \\\"hi\\\"\"", "Say \"hi\""},
      {"* LIST () \"/\" {5}\r\nWork ", "Work "},
      {"* LIST () NIL {7}\r\n  Notes", "  Notes"},
      {"* LIST () \"/\" {11}\r\nM&APw-ller ", "Müller "},
      {"* LIST () \"/\" {4}\r\nWork EXTRA", "Work"},
  };
  for (const auto& [line, name] : cases) {
    const std::vector<ImapFolder> folders = parseFolderList({line});
    ASSERT_EQ(folders.size(), 1u) << line;
    EXPECT_EQ(folders[0].name, name) << line;
  }
  for (const char* line : {"* LIST () \"/\" {9}\r\nWork ", "* LIST () \"/\" {x}\r\nWork",
                           "* LIST () \"/\" {5}Work "}) {
    EXPECT_TRUE(parseFolderList({line}).empty()) << line;
  }
}

}  // namespace
}  // namespace velmora

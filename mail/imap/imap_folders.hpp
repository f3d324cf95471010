#pragma once

#include <optional>
#include <string>
#include <vector>

namespace velmora {

// One selectable folder of the account. `role` is the system label it stands for (INBOX,
// TRASH, SENT, DRAFT, SPAM, ARCHIVE) or empty for the user's own folders.
struct ImapFolder {
  std::string name;
  std::string role;
};

// The folders in the untagged replies to LIST. Roles come from the special-use attributes;
// where no folder carries one, a folder with a common name ("Trash", "Deleted Items", "Sent
// Items", "Junk", ...) takes it.
std::vector<ImapFolder> parseFolderList(const std::vector<std::string>& listLines);

// The folder that plays the role, if any.
std::optional<std::string> folderWithRole(const std::vector<ImapFolder>& folders,
                                          const std::string& role);

}  // namespace velmora

/*
 * Reads the untagged lines of a LIST reply into the account's selectable folders and gives each a
 * role. parseListLine splits a line into its lower-cased attributes and its name, the name being
 * quoted, an atom or a literal. parseFolderList drops folders that cannot be selected, decodes
 * each name from modified UTF-7 and assigns roles first from special-use attributes. After that, a
 * role no folder holds goes to a folder with a common name. folderWithRole finds the first folder
 * holding a role.
 */
#include "mail/imap/imap_folders.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <utility>

#include "base/text.hpp"
#include "mail/imap/imap_folder_name.hpp"

namespace velmora {
namespace {

struct ListEntry {
  std::vector<std::string> attributes;  // lower-cased, backslash kept
  std::string name;
};

// The bytes of the literal that starts `text` ("{5}\r\nWork "), exactly as many as it counts:
// a folder name may end in spaces.
std::optional<std::string> literalBytes(std::string_view text) {
  // "{5}\r\nWork " gives exactly five bytes, "Work ", trailing space and all.
  const std::size_t close = text.find("}\r\n");
  if (close == std::string_view::npos) return std::nullopt;
  std::size_t length = 0;
  const char* digitsEnd = text.data() + close;
  // The digits run from after the '{' to the '}'; anything else between them, or fewer bytes than
  // counted, fails.
  const auto [end, error] = std::from_chars(text.data() + 1, digitsEnd, length);
  if (error != std::errc() || end != digitsEnd || text.size() - (close + 3) < length) {
    return std::nullopt;
  }
  return std::string(text.substr(close + 3, length));
}

// `* LIST (\HasNoChildren \Trash) "." "Name"`; the name may also be an atom or a literal.
std::optional<ListEntry> parseListLine(const std::string& line) {
  if (!line.starts_with("* LIST (")) return std::nullopt;
  const std::size_t close = line.find(')');
  if (close == std::string::npos) return std::nullopt;
  ListEntry entry;
  for (const std::string& attribute : text::split(line.substr(8, close - 8), " ")) {
    if (!attribute.empty()) entry.attributes.push_back(text::toLower(attribute));
  }
  std::string rest(text::trimStart(std::string_view(line).substr(close + 1)));
  // Skip the hierarchy delimiter: a quoted character or NIL.
  const std::size_t afterDelimiter =
      rest.starts_with("\"") ? rest.find('"', rest[1] == '\\' ? 3 : 2) + 1 : rest.find(' ');
  // When the quoted delimiter has no closing quote, find gives npos and adding one wraps it to 0,
  // which is why 0 is rejected too.
  if (afterDelimiter == 0 || afterDelimiter == std::string::npos) return std::nullopt;
  rest = std::string(text::trimStart(std::string_view(rest).substr(afterDelimiter)));
  // A literal name is taken exactly as counted, before any trimming.
  if (rest.starts_with("{")) {
    std::optional<std::string> name = literalBytes(rest);
    if (!name) return std::nullopt;
    entry.name = std::move(*name);
    return entry;
  }
  rest = std::string(text::trimEnd(rest));
  if (rest.starts_with("\"") && rest.size() >= 2) {
    for (std::size_t i = 1; i + 1 < rest.size(); ++i) {
      // A backslash escape inside the quotes adds the escaped character and not the backslash
      // itself.
      if (rest[i] == '\\' && i + 2 < rest.size()) ++i;
      entry.name += rest[i];
    }
  } else {
    entry.name = rest;
  }
  return entry;
}

bool has(const ListEntry& entry, const char* attribute) {
  return std::find(entry.attributes.begin(), entry.attributes.end(), attribute) !=
         entry.attributes.end();
}

constexpr std::array<std::pair<const char*, const char*>, 6> kSpecialUses{{
    {"\\trash", "TRASH"},
    {"\\sent", "SENT"},
    {"\\drafts", "DRAFT"},
    {"\\junk", "SPAM"},
    {"\\archive", "ARCHIVE"},
    {"\\all", "ALL"},
}};

constexpr std::array<std::pair<const char*, const char*>, 11> kCommonNames{{
    {"trash", "TRASH"},
    {"deleted items", "TRASH"},
    {"deleted messages", "TRASH"},
    {"sent", "SENT"},
    {"sent items", "SENT"},
    {"sent messages", "SENT"},
    {"drafts", "DRAFT"},
    {"junk", "SPAM"},
    {"spam", "SPAM"},
    {"archive", "ARCHIVE"},
    {"archives", "ARCHIVE"},
}};

}  // namespace

std::vector<ImapFolder> parseFolderList(const std::vector<std::string>& listLines) {
  std::vector<ImapFolder> folders;
  for (const std::string& line : listLines) {
    const std::optional<ListEntry> entry = parseListLine(line);
    // Folders marked \Noselect or \NonExistent cannot hold messages and are left out.
    if (!entry || has(*entry, "\\noselect") || has(*entry, "\\nonexistent")) continue;
    ImapFolder folder{decodeFolderName(entry->name), ""};
    // The inbox is matched in any case and always named "INBOX" with role INBOX.
    if (text::toUpper(folder.name) == "INBOX") folder = {"INBOX", "INBOX"};
    // A folder with several special-use attributes takes the one latest in the table, so \Trash
    // together with \All gives ALL.
    for (const auto& [attribute, role] : kSpecialUses) {
      if (has(*entry, attribute)) folder.role = role;
    }
    folders.push_back(std::move(folder));
  }
  // Names are tried in table order and a role stays with the first that takes it: with both
  // "Trash" and "Deleted Items" present, "Trash" becomes TRASH and "Deleted Items" keeps no role.
  for (const auto& [name, role] : kCommonNames) {
    if (folderWithRole(folders, role)) continue;
    for (ImapFolder& folder : folders) {
      if (folder.role.empty() && text::toLower(folder.name) == name) folder.role = role;
    }
  }
  return folders;
}

std::optional<std::string> folderWithRole(const std::vector<ImapFolder>& folders,
                                          const std::string& role) {
  for (const ImapFolder& folder : folders) {
    if (folder.role == role) return folder.name;
  }
  return std::nullopt;
}

}  // namespace velmora

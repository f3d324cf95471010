// What an IMAP server says, as the mailbox reads it: each input line is an untagged or tagged
// response (a literal written inline as "{n}\r\n" and its bytes). FETCH items and their
// BODYSTRUCTURE, SEARCH, STATUS, LIST and the COPYUID and APPENDUID codes are read; nothing may
// crash, hang or grow without bound, and what comes back keeps to what was asked.
#include <cstdlib>
#include <set>

#include "fuzz/fuzz_input.hpp"
#include "mail/imap/imap_body_reader.hpp"
#include "mail/imap/imap_fetch.hpp"
#include "mail/imap/imap_folder_name.hpp"
#include "mail/imap/imap_folders.hpp"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

// The lines of the input, cut at line feeds that do not follow a literal's "}\r".
std::vector<std::string> responses(std::string_view input) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t at = 0; at < input.size(); ++at) {
    if (input[at] == '\n' && !(at >= 2 && input[at - 1] == '\r' && input[at - 2] == '}')) {
      lines.emplace_back(input.substr(start, at - start));
      start = at + 1;
    }
  }
  lines.emplace_back(input.substr(start));
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> lines = responses(velmora::fuzz::bytesOf(data, size));
  const std::vector<std::uint32_t> asked = {1, 2, 3, 7, 8, 4294967295u};
  for (const std::string& line : lines) {
    if (const auto fetched = velmora::parseFetch(line)) {
      const velmora::ImapBodyReader reader(fetched->bodyStructure);
      reader.textItems();
      reader.content("1@INBOX", *fetched);
      velmora::bodyAfterHeaderFields(fetched->section("BODY[HEADER"));
      require(velmora::parseBodyStructure(fetched->bodyStructure).size() <= velmora::kMaxBodyParts);
    }
    require(velmora::parseCopyUid(line, asked.size()).size() <= asked.size());
    velmora::parseAppendUid(line);
    velmora::parseStatusMessages(line);
    velmora::decodeFolderName(line);
  }
  const std::set<std::uint32_t> allowed(asked.begin(), asked.end());
  for (const std::uint32_t uid : velmora::parseSearchWithin(lines, asked)) {
    require(allowed.contains(uid));
  }
  velmora::uidSet(velmora::parseSearch(lines));
  velmora::folderWithRole(velmora::parseFolderList(lines), "TRASH");
  return 0;
}

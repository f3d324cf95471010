#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velmora {

// One leaf of a message's MIME tree as the server's BODYSTRUCTURE describes it.
struct ImapBodyPart {
  std::string section;     // the part's number for BODY[section]: "1", "2.1"
  std::string type;        // lower-cased, e.g. "text"
  std::string subtype;     // lower-cased, empty when the message names none
  std::uint64_t size = 0;  // octets of the encoded body
  // The part's own MIME header rebuilt from the structure (Content-Type with its parameters,
  // Content-Transfer-Encoding, Content-Disposition), so the MIME parser decodes names and bodies
  // exactly as it does for a whole message.
  std::string mimeHeader;
};

// The leaves of a BODYSTRUCTURE value (the parenthesised list), in MIME order; an attached
// message (message/rfc822) is one leaf, its inside is not listed. Nothing when the value cannot
// be read; at most kMaxParts leaves and kMaxDepth levels, however deep a server nests them.
std::vector<ImapBodyPart> parseBodyStructure(const std::string& structure);

inline constexpr std::size_t kMaxBodyParts = 500;
inline constexpr std::size_t kMaxBodyDepth = 40;

}  // namespace velmora

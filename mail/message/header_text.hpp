#pragma once

#include <string>

namespace velmora {

// A value as it may stand in a header line of a message we write. A line break would start a
// header of its own (a Bcc written into a subject by a model), and no other control byte (NUL,
// ESC, DEL, ...) belongs in a header either (RFC 5322): each becomes a space. A TAB is white
// space and stays.
inline std::string headerLineText(std::string value) {
  for (char& c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && c != '\t') || byte == 0x7F) c = ' ';
  }
  return value;
}

}  // namespace velmora

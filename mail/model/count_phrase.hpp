#pragma once

#include <cstddef>
#include <string>

namespace velmora {

// "1 email" or "<n> emails": how every text counts emails.
inline std::string countPhrase(std::size_t count) {
  return count == 1 ? "1 email" : std::to_string(count) + " emails";
}

}  // namespace velmora

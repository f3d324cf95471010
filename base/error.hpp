#pragma once

#include <stdexcept>
#include <string>

namespace velmora {

// A failure meant for the user: what() is one finished sentence, shown unchanged.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace velmora

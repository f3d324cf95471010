/*
 * Parses raw JSON text so guard tests can write steps as literals.
 */
#pragma once

#include <string_view>

#include "base/json.hpp"

namespace velmora::testing_support {

inline Json json(std::string_view text) {
  return Json::parse(text);
}

}  // namespace velmora::testing_support

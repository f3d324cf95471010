#pragma once

#include <nlohmann/json.hpp>

namespace velmora {

// Member order is kept everywhere: records, schemas and exports print in declaration order.
using Json = nlohmann::ordered_json;

}  // namespace velmora

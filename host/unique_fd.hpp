#pragma once

#include "base/unique_fd.hpp"

namespace velmora::host {

using velmora::UniqueFd;

}  // namespace velmora::host

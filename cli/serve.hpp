#pragma once

#include "cli/cli_options.hpp"

namespace velmora::cli {

// velmora-cli serve: the page in a browser on this computer, until Ctrl-C.
int runServe(const CliOptions& options);

}  // namespace velmora::cli

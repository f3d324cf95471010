#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace velmora::cli {

// velmora-cli outlook connect|disconnect|status: the Microsoft sign-in of an Outlook.com or
// Microsoft 365 account from a terminal, stored in the system keyring where the window finds it
// too. Returns the exit status.
int runOutlook(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

std::string outlookUsage();

}  // namespace velmora::cli

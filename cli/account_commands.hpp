#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "app/gmail_connection.hpp"

namespace velmora::cli {

// velmora-cli gmail connect|disconnect|status: the Google sign-in from a terminal, stored in
// the system keyring where the window finds it too. Returns the exit status.
int runGmail(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// velmora-cli activity [--csv FILE]: the changes made to the connected mailbox, printed or
// written as CSV. Returns the exit status.
int runActivity(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The sign-in's side in a terminal: the loopback listener, and the authorization address
// printed to `out` and handed to the desktop's browser.
std::shared_ptr<app::SignInPlatform> terminalSignInPlatform(std::ostream& out);

std::string gmailUsage();
std::string activityUsage();

}  // namespace velmora::cli

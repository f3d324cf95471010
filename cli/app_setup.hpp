#pragma once

#include "app/app_shell.hpp"
#include "app/command_table.hpp"
#include "cli/cli_options.hpp"

namespace velmora::cli {

// The shell on this user's preferences (settings, theme, sidebar), the system keyring (the
// same saved key and access code as the window) and the real request path.
app::AppShellOptions shellOptions(const CliOptions& options);

// The terminal's own command: add_file {path} reads a reference document from disk.
app::Command addFileCommand(app::AppShell& shell);

}  // namespace velmora::cli

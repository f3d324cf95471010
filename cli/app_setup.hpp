#pragma once

#include "app/app_shell.hpp"
#include "app/command_table.hpp"
#include "cli/cli_options.hpp"

namespace velmora::cli {

// The shell on this user's preferences (settings, theme, sidebar) and the real request path.
// No secret store is reached from the terminal programs, so cloud keys are not read here.
app::AppShellOptions shellOptions(const CliOptions& options);

// The terminal's own command: add_file {path} reads a reference document from disk.
app::Command addFileCommand(app::AppShell& shell);

}  // namespace velmora::cli

#pragma once

#include <cstddef>
#include <vector>

#include "app/app_shell.hpp"
#include "app/command_table.hpp"

namespace velmora::app {

// The longest request the chat accepts, in characters.
inline constexpr std::size_t kMaxRequestCharacters = 10000;
// Larger reference documents are refused before they are read.
inline constexpr std::size_t kMaxDocumentBytes = 50u * 1024 * 1024;

// The conversation's operations, each on the shell's current controller: send,
// answer_confirmation, answer_draft_review, undo, add_documents, remove_document, preview,
// export_log.
std::vector<Command> controllerCommands(AppShell& shell);
// The shell's own: get_state, start_over, set_theme, set_sidebar, get_settings,
// save_settings, remove_credential, and the AI settings dialog's check_settings, list_models
// and test_connection.
std::vector<Command> shellCommands(AppShell& shell);
// The mailbox's: gmail_status, gmail_connect, gmail_disconnect, outlook_status,
// outlook_connect, outlook_disconnect, imap_status, imap_connect, imap_disconnect, imap_presets,
// and the activity log's activity_log, activity_csv and clear_activity_log.
std::vector<Command> mailboxCommands(AppShell& shell);
// The "Contact support" dialog's: problem_report_context, compose_problem_report and
// send_problem_report.
std::vector<Command> supportCommands(AppShell& shell);
// All of them, the table every front end starts from.
CommandTable appCommands(AppShell& shell);

}  // namespace velmora::app

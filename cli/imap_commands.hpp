#pragma once

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "app/imap_account_record.hpp"

namespace velmora::cli {

// What `velmora-cli imap connect` was given: the record, or the sentence that says what is wrong.
struct ImapConnectOptions {
  std::optional<app::ImapAccountRecord> record;
  std::string error;
};

// Reads --address and the optional server options; servers and ports not given come from the
// provider table for the address's domain, the user name is the address unless --user says
// otherwise. `environment` supplies VELMORA_IMAP_CERTIFICATE when --certificate is absent.
ImapConnectOptions parseImapConnectOptions(
    const std::vector<std::string>& args,
    const std::function<std::optional<std::string>(const char*)>& environment);

// velmora-cli imap connect|disconnect|status: an IMAP account from a terminal, its password
// stored in the system keyring (read from $VELMORA_IMAP_PASSWORD, or typed without echo), the
// rest in the preferences, where the window finds them too. Returns the exit status.
int runImap(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
            std::ostream& err);

std::string imapUsage();

}  // namespace velmora::cli

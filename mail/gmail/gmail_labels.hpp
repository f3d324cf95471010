#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "mail/gmail/gmail_api.hpp"

namespace velmora {

// The account's labels as one provider knows them: every label's lower-cased name to its id,
// loaded with the first label operation and kept up to date with what this provider creates
// and deletes; and the user labels' names in the service's order.
class GmailLabels {
 public:
  explicit GmailLabels(const GmailApi& api) : api_(api) {}

  std::vector<std::string> userLabelNames();
  // The id of a user label by its name, compared lower-cased.
  std::optional<std::string> idOf(const std::string& name);
  // A system label's upper-case id, a known label's id, or a new label's id.
  std::string idFor(const std::string& name);
  // As idFor, but nothing instead of creating the label.
  std::optional<std::string> existingIdFor(const std::string& name);
  // The stored name equal to the trimmed text ignoring case, with its id.
  std::optional<std::pair<std::string, std::string>> findUserLabel(const std::string& name);
  void forget(const std::string& name);

 private:
  void loadOnce(std::unique_lock<std::mutex>& lock);

  const GmailApi& api_;
  std::mutex mutex_;
  bool loaded_ = false;
  std::map<std::string, std::string> idsByName_;
  std::vector<std::string> userNames_;
};

}  // namespace velmora

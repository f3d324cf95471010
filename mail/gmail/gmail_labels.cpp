/*
 * Caches the account's labels behind one mutex. Each public call takes the lock and lets loadOnce
 * fetch /labels the first time. It then answers from idsByName_, which maps lower-cased names to
 * ids, and from userNames_. idFor creates a missing label and forget drops one, so the cache
 * follows what this object changes; changes made elsewhere after the first load are not seen. In
 * idFor and existingIdFor, system labels skip the cache and return their upper-case name as the
 * id.
 */
#include "mail/gmail/gmail_labels.hpp"

#include <algorithm>

#include "base/text.hpp"
#include "mail/oauth/json_text.hpp"

namespace velmora {
namespace {

// Labels used by their ids directly, never looked up or created.
bool isGmailSystemLabel(const std::string& upper) {
  // The caller upper-cases the name before this test, so "inbox" or "Draft" also map to these ids.
  static const char* const kIds[] = {"INBOX",   "UNREAD",    "TRASH", "SPAM",
                                     "STARRED", "IMPORTANT", "SENT",  "DRAFT"};
  return std::any_of(std::begin(kIds), std::end(kIds), [&](const char* id) { return upper == id; });
}

}  // namespace

// The lock argument only shows that mutex_ must already be held. If the request throws, loaded_
// stays false and the next call tries again.
void GmailLabels::loadOnce(std::unique_lock<std::mutex>&) {
  if (loaded_) return;
  const std::optional<Json> reply = api_.send({"GET", "/labels", {}, std::nullopt});
  const Json labels =
      reply && reply->is_object() ? reply->value("labels", Json::array()) : Json::array();
  // A missing or non-array labels member leaves the cache empty but still marks it loaded.
  for (const Json& label : labels.is_array() ? labels : Json::array()) {
    const std::string name = textOf(label, "name");
    // Two labels whose names differ only in case share one key, and the later one's id wins.
    idsByName_[text::toLower(name)] = textOf(label, "id");
    // Only user labels go into userNames_, in the service's order; system labels are only in
    // idsByName_.
    if (textOf(label, "type") == "user") userNames_.push_back(name);
  }
  loaded_ = true;
}

std::vector<std::string> GmailLabels::userLabelNames() {
  std::unique_lock lock(mutex_);
  loadOnce(lock);
  return userNames_;
}

std::optional<std::string> GmailLabels::idOf(const std::string& name) {
  std::unique_lock lock(mutex_);
  loadOnce(lock);
  const auto found = idsByName_.find(text::toLower(name));
  if (found == idsByName_.end()) return std::nullopt;
  return found->second;
}

std::string GmailLabels::idFor(const std::string& name) {
  const std::string trimmed(text::trim(name));
  const std::string upper = text::toUpper(trimmed);
  // System labels return before the lock is taken, so they never cause a load or a request.
  if (isGmailSystemLabel(upper)) return upper;
  // Held across the creating request, so two steps never create the same label twice.
  std::unique_lock lock(mutex_);
  loadOnce(lock);
  const auto found = idsByName_.find(text::toLower(trimmed));
  if (found != idsByName_.end()) return found->second;
  const std::optional<Json> created = api_.send({"POST",
                                                 "/labels",
                                                 {},
                                                 Json{{"name", trimmed},
                                                      {"labelListVisibility", "labelShow"},
                                                      {"messageListVisibility", "show"}}});
  const Json label = created.value_or(Json::object());
  // Falls back to the requested name when the answer lacks one.
  const std::string createdName = textOf(label, "name").empty() ? trimmed : textOf(label, "name");
  idsByName_[text::toLower(createdName)] = textOf(label, "id");
  userNames_.push_back(createdName);
  return textOf(label, "id");
}

std::optional<std::string> GmailLabels::existingIdFor(const std::string& name) {
  const std::string trimmed(text::trim(name));
  const std::string upper = text::toUpper(trimmed);
  if (isGmailSystemLabel(upper)) return upper;
  // idOf takes the lock itself, so this method must not hold it; mutex_ is not recursive.
  return idOf(trimmed);
}

std::optional<std::pair<std::string, std::string>> GmailLabels::findUserLabel(
    const std::string& name) {
  std::unique_lock lock(mutex_);
  loadOnce(lock);
  const std::string wanted(text::trim(name));
  const auto found = std::find_if(
      userNames_.begin(), userNames_.end(),
      [&](const std::string& stored) { return text::equalsIgnoreCase(stored, wanted); });
  if (found == userNames_.end()) return std::nullopt;
  const auto id = idsByName_.find(text::toLower(*found));
  if (id == idsByName_.end()) return std::nullopt;
  // Returns the stored spelling, which may differ in case from the input.
  return std::pair{*found, id->second};
}

void GmailLabels::forget(const std::string& name) {
  std::lock_guard lock(mutex_);
  idsByName_.erase(text::toLower(name));
  // std::erase needs the exact stored spelling, while the map erase ignores case; deleteEmptyLabel
  // passes the stored name it got from findUserLabel.
  std::erase(userNames_, name);
}

}  // namespace velmora

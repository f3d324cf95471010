/*
 * Builds the version-stamped JSON events pushed to front ends from chat items, controller state
 * and state changes. It adds an importance verdict to every listed email.
 */
#include "app/events.hpp"

#include "core/execution/importance.hpp"

namespace velmora::app::events {
namespace {

Json event(const char* name) {
  return {{"v", kFormatVersion}, {"event", name}};
}

}  // namespace

Json itemJson(const ChatItem& item) {
  Json json = item;
  if (item.kind == "emails") {
    // The serialized emails array is indexed in step with item.emails, so each verdict lands on
    // the email it was computed for.
    Json& emails = json["emails"];
    for (std::size_t i = 0; i < item.emails.size(); ++i) {
      const ImportanceVerdict verdict = assessImportance(item.emails[i]);
      emails[i]["importance"] = {{"important", verdict.isImportant}, {"reasons", verdict.reasons}};
    }
  }
  return json;
}

Json controllerJson(const ControllerState& state) {
  Json json = state;
  Json& items = json["items"];
  for (std::size_t i = 0; i < state.items.size(); ++i) {
    // Only emails items are rebuilt; every other item keeps its default serialization.
    if (state.items[i].kind == "emails") items[i] = itemJson(state.items[i]);
  }
  return json;
}

Json snapshot(const ShellSnapshot& snapshot) {
  Json json = event("snapshot");
  json["controller"] = controllerJson(*snapshot.controller);
  json["app"] = *snapshot.app;
  return json;
}

std::vector<Json> changes(const StateChanges& changes) {
  std::vector<Json> out;
  for (const ItemChange& change : changes.items) {
    Json json = event("item");
    json["change"] = changeName(change.kind);
    json["item"] = itemJson(change.item);
    out.push_back(std::move(json));
  }
  if (changes.busy) {
    Json json = event("busy");
    json["busy"] = *changes.busy;
    out.push_back(std::move(json));
  }
  if (changes.documents) {
    Json json = event("documents");
    json["documents"] = *changes.documents;
    out.push_back(std::move(json));
  }
  if (changes.connection) {
    Json json = event("connection");
    json["state"] = changes.connection->state;
    json["detail"] = changes.connection->detail;
    out.push_back(std::move(json));
  }
  return out;
}

Json appChanged(const AppState& state) {
  Json json = event("app");
  json["app"] = state;
  return json;
}

std::string serialize(const Json& event) {
  // An indent of -1 gives one line, false leaves non-ASCII text unescaped, and replace puts a
  // replacement character in place of invalid UTF-8 instead of throwing.
  return event.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace velmora::app::events

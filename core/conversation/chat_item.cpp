#include "core/conversation/chat_item.hpp"

#include "base/json_members.hpp"

namespace velmora {

void to_json(Json& json, const ChatItem& item) {
  json = {{"id", item.id}, {"kind", item.kind}};
  const std::string& kind = item.kind;
  if (kind == "user" || kind == "working" || kind == "note") {
    json["text"] = item.text;
  } else if (kind == "assistant") {
    json["text"] = item.text;
    json_members::putOptional(json, "tone", item.tone);
    json_members::putOptional(json, "details", item.details);
  } else if (kind == "emails") {
    json["emails"] = item.emails;
  } else if (kind == "count") {
    json["count"] = item.count;
  } else if (kind == "summary") {
    json_members::putOptional(json, "result", item.result);
    json["dataDestination"] = item.dataDestination;
  } else if (kind == "result") {
    json_members::putOptional(json, "report", item.report);
  } else if (kind == "confirmation") {
    Json request = {{"round", item.round}};
    if (item.card) request["card"] = *item.card;
    json["request"] = std::move(request);
    json["status"] = item.status;
    json_members::putOptional(json, "selectedCount", item.selectedCount);
  } else if (kind == "drafts") {
    json["drafts"] = item.drafts;
    json["warnings"] = item.warnings;
    json["dataDestination"] = item.dataDestination;
    json["status"] = item.status;
    json_members::putOptional(json, "savedCount", item.savedCount);
  } else if (kind == "undo") {
    json["description"] = item.description;
    json["status"] = item.status;
  }
}

void to_json(Json& json, const ChatItems& items) {
  json = Json::array();
  for (const ChatItem& item : items) json.push_back(item);
}

void to_json(Json& json, const ControllerState& state) {
  json = {{"items", state.items},
          {"busy", state.busy},
          {"documents", state.documents},
          {"connection", {{"state", state.connection.state}, {"detail", state.connection.detail}}},
          {"dataDestination", state.dataDestination}};
}

}  // namespace velmora

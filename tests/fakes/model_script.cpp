/*
 * Turns a JSON script entry into a ScriptedReply and reads what a chat request asked for; absent
 * fields keep ScriptedReply's own defaults.
 */
#include "tests/fakes/model_script.hpp"

namespace velmora::fakes {

// Example: {"content": {"a": 1}, "delayMs": 50} keeps the content as a JSON object, sent later as
// compact text, and waits 50 ms. A header value that is not a string, such as 5, becomes its JSON
// text "5"; a headers field that is not an object is ignored.
ScriptedReply scriptedReplyFromJson(const Json& entry) {
  ScriptedReply reply;
  reply.status = entry.value("status", 200);
  if (entry.contains("content")) reply.content = entry["content"];
  if (entry.contains("thinking")) reply.thinking = entry["thinking"].get<std::string>();
  if (entry.contains("body")) reply.rawBody = contentText(entry["body"]);
  reply.doneReason = entry.value("doneReason", std::string("stop"));
  reply.evalCount = entry.value("evalCount", 42);
  reply.delay = std::chrono::milliseconds(entry.value("delayMs", 0));
  reply.closeMidReply = entry.value("closeMidReply", false);
  reply.stallMidReply = entry.value("stallMidReply", false);
  reply.dripInterval = std::chrono::milliseconds(entry.value("dripMs", 0));
  if (entry.contains("match")) reply.match = entry["match"].get<std::string>();
  reply.repeat = entry.value("repeat", false);
  reply.warmUp = entry.value("warmUp", false);
  if (entry.contains("headers") && entry["headers"].is_object()) {
    for (const auto& [name, value] : entry["headers"].items()) {
      reply.headers.emplace_back(name, value.is_string() ? value.get<std::string>() : value.dump());
    }
  }
  return reply;
}

ReceivedRequest receivedRequest(std::string method, std::string path, std::string body,
                                std::string authorization) {
  // The parse does not throw; a body that is not JSON comes back discarded and is stored as null.
  Json json = Json::parse(body, nullptr, false, true);
  if (json.is_discarded()) json = nullptr;
  return {std::move(method), std::move(path), std::move(body), std::move(json),
          std::move(authorization)};
}

std::string lastUserMessage(const Json& body) {
  if (!body.is_object() || !body.contains("messages") || !body["messages"].is_array()) return "";
  const Json& messages = body["messages"];
  // Walks from the end, so the latest user message with string content wins; user messages with
  // other content are skipped.
  for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
    if (it->is_object() && it->contains("role") && (*it)["role"] == "user" &&
        it->contains("content") && (*it)["content"].is_string()) {
      return (*it)["content"].get<std::string>();
    }
  }
  return "";
}

// Needs at least one message: an empty list is not a warm-up.
bool isWarmUp(const Json& body) {
  return body.is_object() && body.contains("messages") && body["messages"].is_array() &&
         !body["messages"].empty() && lastUserMessage(body).empty();
}

std::string contentText(const Json& content) {
  return content.is_string() ? content.get<std::string>() : content.dump();
}

}  // namespace velmora::fakes

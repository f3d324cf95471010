#pragma once

#include <string>
#include <vector>

#include "base/json.hpp"

namespace velmora {

// A new message to save as a draft; never sent by saving it.
struct NewDraftRequest {
  std::vector<std::string> to;  // address texts exactly as the user or the model gave them
  std::string subject;
  std::string bodyText;

  bool operator==(const NewDraftRequest&) const = default;
};

// A reply draft in the conversation of the message it answers.
struct ReplyDraftRequest {
  std::string inReplyToMessageId;  // the id of the EmailRecord being answered
  std::string bodyText;

  bool operator==(const ReplyDraftRequest&) const = default;
};

void to_json(Json& json, const NewDraftRequest& request);
void from_json(const Json& json, NewDraftRequest& request);
void to_json(Json& json, const ReplyDraftRequest& request);
void from_json(const Json& json, ReplyDraftRequest& request);

}  // namespace velmora

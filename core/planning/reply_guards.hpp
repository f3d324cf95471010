#pragma once

#include <string_view>

#include "base/json.hpp"
#include "core/planning/planner_context.hpp"

// Guards that keep reply instructions to what the user said about their replies. They take
// the model's raw steps and leave anything they do not understand unchanged.
namespace velmora {

// Sentences of the request that ask for a tone ("Make it sound more formal.") are added to a
// draft_replies instruction that names no tone of its own.
Json carryToneIntoReplies(Json steps, std::string_view request);

// "reply to 2 and 3" says nothing about the content: every draft_replies step gets the
// default reply instruction instead of whatever the model made up.
Json applyDefaultReplyInstruction(Json steps, std::string_view request);

// While the user refines a reply draft they discarded ("make them shorter"), keeps its
// pending wording and the emails it was for.
Json mergePendingDraftInstruction(Json steps, std::string_view request,
                                  const PlannerContext& context);

}  // namespace velmora

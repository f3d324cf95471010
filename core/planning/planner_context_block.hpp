#pragma once

#include <string>

#include "core/planning/date_boundaries.hpp"
#include "core/planning/planner_context.hpp"

namespace velmora {

// What the model is told about the conversation, one element per line group: the time, the
// date boundaries, labels, earlier lists and draft batches, the same-message setting, what the
// user is replying to or just summarized, recent messages, an open question and documents.
std::string plannerContextBlock(const PlannerContext& context, const DateBoundaries& boundaries);

// What every planning request's system message begins with: the planner instructions, an empty
// line and "CONTEXT". A model server that has read it once reads only what follows it.
std::string plannerStablePrefix();

// The planner instructions, an empty line, "CONTEXT" and the context block.
std::string plannerSystemMessage(const PlannerContext& context, const DateBoundaries& boundaries);

}  // namespace velmora

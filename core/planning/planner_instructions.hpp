#pragma once

#include <string_view>

namespace velmora {

// The fixed opening of every planning request: the model's role, the step types, targets,
// picks and queries, and the numbered rules. Kept word for word in planner_instructions.txt
// and built into the program; fifty-three lines joined by line breaks, no final one.
std::string_view plannerInstructions();

}  // namespace velmora

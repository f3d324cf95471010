#pragma once

#include <optional>
#include <string_view>

#include "base/json.hpp"

// Reading the model's steps before validation: any value may have any type, so every reader
// answers "absent" for a member of the wrong type instead of throwing.
namespace velmora::raw_steps {

// The member if the value is an object that has it, else null.
const Json* member(const Json& object, std::string_view name);
Json* member(Json& object, std::string_view name);

std::optional<std::string_view> textMember(const Json& object, std::string_view name);

// The step's "type" when it is text, else empty.
std::string_view stepType(const Json& step);

// The stepId a "resultOfStep" target names, when it is text.
std::optional<std::string_view> resultOfStepKey(const Json& target);

// The query of a search or count step or of a query target; null when there is none.
const Json* queryOf(const Json& holder);
Json* queryOf(Json& holder);

}  // namespace velmora::raw_steps

/*
 * Lenient accessors for JSON steps as the model returned them. Each accessor checks the type of
 * the value it reads and answers null, nothing or empty instead of throwing. The const and mutable
 * overloads behave the same way.
 */
#include "core/planning/raw_steps.hpp"

namespace velmora::raw_steps {

const Json* member(const Json& object, std::string_view name) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(name);
  return found == object.end() ? nullptr : &*found;
}

Json* member(Json& object, std::string_view name) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(name);
  return found == object.end() ? nullptr : &*found;
}

std::optional<std::string_view> textMember(const Json& object, std::string_view name) {
  const Json* value = member(object, name);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return std::string_view(value->get_ref<const std::string&>());
}

std::string_view stepType(const Json& step) {
  // A missing or non-text type gives an empty view, which matches no step type.
  return textMember(step, "type").value_or("");
}

std::optional<std::string_view> resultOfStepKey(const Json& target) {
  // Comparing with an empty optional is false, so an absent or non-text kind gives nothing.
  if (textMember(target, "kind") != "resultOfStep") return std::nullopt;
  return textMember(target, "stepId");
}

const Json* queryOf(const Json& holder) {
  const Json* query = member(holder, "query");
  // A query member that is present but is not an object counts as none.
  return query != nullptr && query->is_object() ? query : nullptr;
}

Json* queryOf(Json& holder) {
  Json* query = member(holder, "query");
  return query != nullptr && query->is_object() ? query : nullptr;
}

}  // namespace velmora::raw_steps

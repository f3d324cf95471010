/*
 * Translates a Schema's node tree into a draft-7 JSON Schema document, recursing through
 * describeNode for every array item, object member and union option, so every sub-schema is
 * written in place. describeKind builds the kind-specific part, and describeNode then adds
 * nullability and the default on top of it. Refinements have no counterpart in the output.
 */
#include "base/schema.hpp"
#include "base/schema_node.hpp"

namespace velmora::schema {
namespace {

// Declared ahead of its definition because describeObject and describeKind recurse through it.
Json describeNode(const Node& node);

Json describeObject(const Node& node) {
  Json properties = Json::object();
  Json required = Json::array();
  for (const auto& member : node.members) {
    const Node& memberNode = member.schema.node();
    properties[member.name] = describeNode(memberNode);
    // A member with a default is not listed as required, because the checker fills it in when it
    // is absent.
    if (!memberNode.optional && !memberNode.defaultValue) required.push_back(member.name);
  }
  Json document = {{"type", "object"}, {"properties", std::move(properties)}};
  if (!required.empty()) document["required"] = std::move(required);
  // The document refuses extra members, whereas the checker drops them silently.
  document["additionalProperties"] = false;
  return document;
}

Json describeKind(const Node& node) {
  switch (node.kind) {
    case Kind::String: {
      Json document = {{"type", "string"}};
      if (node.dateTime) document["format"] = "date-time";
      if (node.minSize) document["minLength"] = *node.minSize;
      if (node.maxSize) document["maxLength"] = *node.maxSize;
      return document;
    }
    case Kind::Integer: {
      Json document = {{"type", "integer"}};
      if (node.exclusiveMinimum) document["exclusiveMinimum"] = *node.exclusiveMinimum;
      return document;
    }
    case Kind::Boolean:
      return {{"type", "boolean"}};
    case Kind::Literal:
      return {{"type", "string"}, {"const", node.literal}};
    case Kind::Array: {
      Json document = {{"type", "array"}, {"items", describeNode(node.items->node())}};
      if (node.minSize) document["minItems"] = *node.minSize;
      if (node.maxSize) document["maxItems"] = *node.maxSize;
      return document;
    }
    case Kind::Object:
      return describeObject(node);
    case Kind::DiscriminatedUnion: {
      Json options = Json::array();
      for (const auto& option : node.options) options.push_back(describeNode(option.node()));
      // The discriminator appears only as the const of each option's member.
      return {{"anyOf", std::move(options)}};
    }
  }
  return Json::object();
}

// A nullable primitive lists "null" beside its type; anything else becomes a choice.
Json allowNull(Json document) {
  const auto type = document.find("type");
  if (type != document.end() && type->is_string()) {
    *type = Json::array({*type, "null"});
    return document;
  }
  return {{"anyOf", Json::array({std::move(document), {{"type", "null"}}})}};
}

Json describeNode(const Node& node) {
  Json document = describeKind(node);
  if (node.nullable) document = allowNull(std::move(document));
  // This is added after allowNull, so for a wrapped document the default sits beside anyOf at the
  // outer level.
  if (node.defaultValue) document["default"] = *node.defaultValue;
  return document;
}

}  // namespace

Json toJsonSchemaDocument(const Schema& schema) {
  // "$schema" is inserted first, and update then copies the root description's keys in after it.
  Json document = {{"$schema", "http://json-schema.org/draft-07/schema#"}};
  document.update(describeNode(schema.node()));
  return document;
}

}  // namespace velmora::schema

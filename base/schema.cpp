/*
 * Builds immutable schema descriptions. Each factory makes a fresh Node through make. Each
 * modifier, such as optional or min, copies the node through changed and edits only the copy, so
 * an existing Schema never changes and can be shared. discriminatedUnion records, for each option,
 * the literal its discriminator member carries. formatPath and describe turn a problem's location
 * into dot-separated names and indexes.
 */
#include "base/schema.hpp"

#include <algorithm>
#include <utility>

#include "base/schema_node.hpp"

namespace velmora::schema {
namespace {

template <typename Fill>
Schema make(Kind kind, Fill fill) {
  auto node = std::make_shared<Node>();
  node->kind = kind;
  fill(*node);
  return Schema(std::move(node));
}

void nothingMore(Node&) {}

template <typename Change>
Schema changed(const Node& original, Change change) {
  // Edits a copy, leaving the original node and every Schema holding it as they were.
  auto copy = std::make_shared<Node>(original);
  change(*copy);
  return Schema(std::move(copy));
}

std::string discriminatorValueOf(const Schema& option, const std::string& discriminator) {
  for (const auto& member : option.node().members) {
    // Gives the literal of the first member with that name; an option with no such member yields
    // an empty string.
    if (member.name == discriminator) return member.schema.node().literal;
  }
  return {};
}

}  // namespace

Schema Schema::optional() const {
  return changed(*node_, [](Node& node) { node.optional = true; });
}

Schema Schema::nullable() const {
  return changed(*node_, [](Node& node) { node.nullable = true; });
}

Schema Schema::withDefault(Json value) const {
  return changed(*node_, [&](Node& node) { node.defaultValue = std::move(value); });
}

Schema Schema::min(std::size_t size) const {
  return changed(*node_, [&](Node& node) { node.minSize = size; });
}

Schema Schema::max(std::size_t size) const {
  return changed(*node_, [&](Node& node) { node.maxSize = size; });
}

Schema Schema::dateTime() const {
  return changed(*node_, [](Node& node) { node.dateTime = true; });
}

Schema Schema::greaterThan(std::int64_t bound) const {
  return changed(*node_, [&](Node& node) { node.exclusiveMinimum = bound; });
}

Schema Schema::refine(std::function<bool(const Json&)> holds, std::string message) const {
  return changed(*node_, [&](Node& node) {
    // Refinements are appended, so chained refine calls keep every check in call order.
    node.refinements.push_back({std::move(holds), std::move(message)});
  });
}

Schema Schema::without(std::string_view memberName) const {
  return changed(*node_, [&](Node& node) {
    // Removes every member of that name, not only the first.
    std::erase_if(node.members, [&](const Member& member) { return member.name == memberName; });
  });
}

Schema string() {
  return make(Kind::String, nothingMore);
}

Schema integer() {
  return make(Kind::Integer, nothingMore);
}

Schema boolean() {
  return make(Kind::Boolean, nothingMore);
}

Schema literal(std::string value) {
  return make(Kind::Literal, [&](Node& node) { node.literal = std::move(value); });
}

Schema array(const Schema& items) {
  return make(Kind::Array, [&](Node& node) { node.items = items; });
}

Schema object(std::vector<Member> members) {
  return make(Kind::Object, [&](Node& node) { node.members = std::move(members); });
}

Schema discriminatedUnion(std::string discriminator, const std::vector<Schema>& options) {
  return make(Kind::DiscriminatedUnion, [&](Node& node) {
    for (const auto& option : options) {
      // optionValues[i] is the discriminator value for options[i]; the loop must run before the
      // next line moves discriminator away.
      node.optionValues.push_back(discriminatorValueOf(option, discriminator));
    }
    node.discriminator = std::move(discriminator);
    node.options = options;
  });
}

bool hasAnyMember(const Json& object) {
  // False for arrays, scalars and {}.
  return object.is_object() && !object.empty();
}

std::string formatPath(const Path& path, std::string_view rootWord) {
  // An empty path prints as rootWord. {"items", 2, "name"} prints as "items.2.name".
  if (path.empty()) return std::string(rootWord);
  std::string text;
  for (const auto& element : path) {
    if (!text.empty()) text += '.';
    if (const auto* name = std::get_if<std::string>(&element)) {
      text += *name;
    } else {
      text += std::to_string(std::get<std::size_t>(element));
    }
  }
  return text;
}

std::string describe(const Problem& problem, std::string_view rootWord) {
  // The path, then a colon and the message, as in "items.2.name: " followed by the problem's
  // message.
  return formatPath(problem.path, rootWord) + ": " + problem.message;
}

}  // namespace velmora::schema

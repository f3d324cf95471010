/*
 * Walks a Schema's node tree and the input JSON together, writing a cleaned copy of the input into
 * an output value and collecting every problem with the path where it was found. Each kind check
 * returns a Status, and containers combine their children's statuses with worse, so one aborted
 * element makes the whole array or object aborted. Checker keeps a stack of member names and
 * indices: each container pushes before it descends and pops afterwards, and report copies that
 * stack into an owned Path. An absent value is passed as a null pointer, which is how "Required"
 * is told apart from a wrong type.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

#include <fmt/format.h>

#include "base/schema.hpp"
#include "base/schema_node.hpp"
#include "base/time.hpp"
#include "base/utf8.hpp"

namespace velmora::schema {
namespace {

// Like Zod: a wrong type aborts the value (its object's refinements do not run); a failed
// check on a value of the right type only marks it dirty.
enum class Status { Valid, Dirty, Aborted };

// Relies on the enumerator order Valid < Dirty < Aborted, so the larger status is the worse one.
Status worse(Status a, Status b) {
  return std::max(a, b);
}

bool isNan(const Json& value) {
  return value.is_number_float() && std::isnan(value.get<double>());
}

// Integers, unsigned values and finite floats all read "number", so NaN is the only number named
// differently.
std::string_view receivedType(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return "boolean";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return "number";
    case Json::value_t::number_float:
      return isNan(value) ? "nan" : "number";
    case Json::value_t::string:
      return "string";
    case Json::value_t::array:
      return "array";
    case Json::value_t::object:
      return "object";
    default:
      return "unknown";
  }
}

// Non-floats are whole by construction; a float is whole when it is finite and equal to its
// truncation, so 3.0 passes while 2.5 and infinity fail.
bool isWholeNumber(const Json& value) {
  if (!value.is_number_float()) return true;
  const double number = value.get<double>();
  return std::isfinite(number) && std::trunc(number) == number;
}

// A whole number as a 64-bit integer, saturating beyond its range.
std::int64_t toInt64(const Json& value) {
  constexpr auto lowest = std::numeric_limits<std::int64_t>::min();
  constexpr auto highest = std::numeric_limits<std::int64_t>::max();
  // An unsigned value above INT64_MAX, such as 2^64-1, saturates instead of wrapping negative.
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    return number > static_cast<std::uint64_t>(highest) ? highest
                                                        : static_cast<std::int64_t>(number);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  const double number = value.get<double>();
  // 2^63 itself does not fit in int64, so it and anything above it saturate at the maximum (1e19
  // gives INT64_MAX); -2^63 converts exactly and only values below it saturate low.
  if (number >= 0x1p63) return highest;
  if (number < -0x1p63) return lowest;
  return static_cast<std::int64_t>(number);
}

bool isGreaterThan(const Json& value, std::int64_t bound) {
  // Floats, including non-whole ones, compare as doubles, so 0.5 > 0 holds; integers compare
  // exactly after saturation.
  if (value.is_number_float()) return value.get<double>() > static_cast<double>(bound);
  return toInt64(value) > bound;
}

class Checker {
 public:
  std::vector<Problem> problems;

  // input is null when the value is absent.
  Status check(const Node& node, const Json* input, Json& output) {
    // Null is accepted before the kind is examined, but only when it is present: an absent value
    // on a nullable node still reaches the kind check and reports "Required".
    if (input != nullptr && input->is_null() && node.nullable) {
      output = nullptr;
      return Status::Valid;
    }
    switch (node.kind) {
      case Kind::String:
        return checkString(node, input, output);
      case Kind::Integer:
        return checkInteger(node, input, output);
      case Kind::Boolean:
        return checkBoolean(input, output);
      case Kind::Literal:
        return checkLiteral(node, input, output);
      case Kind::Array:
        return checkArray(node, input, output);
      case Kind::Object:
        return checkObject(node, input, output);
      case Kind::DiscriminatedUnion:
        return checkUnion(node, input, output);
    }
    return Status::Aborted;
  }

 private:
  // Member names point into the description, which outlives the walk.
  std::vector<std::variant<std::string_view, std::size_t>> path_;

  // Copies the views in path_ into owned strings so the Problem outlives the walk; returning the
  // given status lets callers report and return in one step.
  Status report(std::string message, Status status) {
    Path path;
    path.reserve(path_.size());
    for (const auto& element : path_) {
      if (const auto* name = std::get_if<std::string_view>(&element)) {
        path.emplace_back(std::string(*name));
      } else {
        path.emplace_back(std::get<std::size_t>(element));
      }
    }
    problems.push_back({std::move(path), std::move(message)});
    return status;
  }

  Status flag(std::string message) { return report(std::move(message), Status::Dirty); }

  // Absent input yields "Required" whatever type was expected; otherwise the message reads, for
  // example, "Expected string, received number". Both abort the value.
  Status wrongType(std::string_view expected, const Json* input) {
    if (input == nullptr) return report("Required", Status::Aborted);
    return report(fmt::format("Expected {}, received {}", expected, receivedType(*input)),
                  Status::Aborted);
  }

  Status checkSize(const Node& node, std::size_t size, std::string_view what,
                   std::string_view unit) {
    Status status = Status::Valid;
    // With min 1, an empty array gives "Array must contain at least 1 element(s)"; with neither
    // bound set the status stays Valid.
    if (node.minSize && size < *node.minSize) {
      status = flag(fmt::format("{} must contain at least {} {}", what, *node.minSize, unit));
    }
    if (node.maxSize && size > *node.maxSize) {
      status = flag(fmt::format("{} must contain at most {} {}", what, *node.maxSize, unit));
    }
    return status;
  }

  Status checkString(const Node& node, const Json* input, Json& output) {
    if (input == nullptr || !input->is_string()) return wrongType("string", input);
    const auto& text = input->get_ref<const std::string&>();
    Status status = Status::Valid;
    if (node.minSize || node.maxSize) {
      // Length is counted in code points, so "é" (two bytes) counts as one.
      status = checkSize(node, utf8::countCodePoints(text), "String", "character(s)");
    }
    if (node.dateTime && !time::isValidDateTime(text)) status = flag("Invalid datetime");
    // The string is copied out even when it is dirty.
    output = text;
    return status;
  }

  Status checkInteger(const Node& node, const Json* input, Json& output) {
    // The JSON library treats NaN as a number, but here it is a wrong type and aborts the value.
    if (input == nullptr || !input->is_number() || isNan(*input)) {
      return wrongType("number", input);
    }
    Status status = Status::Valid;
    const bool whole = isWholeNumber(*input);
    if (!whole) status = flag("Expected integer, received float");
    // A non-whole number is still compared against the bound, so both problems can be reported
    // together.
    if (node.exclusiveMinimum && !isGreaterThan(*input, *node.exclusiveMinimum)) {
      status = flag(fmt::format("Number must be greater than {}", *node.exclusiveMinimum));
    }
    // Whole values are rewritten as int64, so 3.0 comes out as 3 and 1e30 as INT64_MAX; a
    // non-whole value passes through unchanged.
    output = whole ? Json(toInt64(*input)) : *input;
    return status;
  }

  Status checkBoolean(const Json* input, Json& output) {
    if (input == nullptr || !input->is_boolean()) return wrongType("boolean", input);
    output = *input;
    return Status::Valid;
  }

  Status checkLiteral(const Node& node, const Json* input, Json& output) {
    // Absence, a non-string and a different string all give the same literal problem, never
    // "Required".
    if (input == nullptr || !input->is_string() ||
        input->get_ref<const std::string&>() != node.literal) {
      return report(fmt::format("Invalid literal value, expected \"{}\"", node.literal),
                    Status::Aborted);
    }
    output = node.literal;
    return Status::Valid;
  }

  Status checkArray(const Node& node, const Json* input, Json& output) {
    if (input == nullptr || !input->is_array()) return wrongType("array", input);
    // Size problems are recorded before element problems, and every element is checked even after
    // one fails.
    Status status = checkSize(node, input->size(), "Array", "element(s)");
    output = Json::array();
    output.get_ref<Json::array_t&>().reserve(input->size());
    for (std::size_t index = 0; index < input->size(); ++index) {
      path_.emplace_back(index);
      Json item;
      status = worse(status, check(node.items->node(), &(*input)[index], item));
      output.push_back(std::move(item));
      path_.pop_back();
    }
    return status;
  }

  Status checkMember(const Member& member, const Json& input, Json& output) {
    const Node& node = member.schema.node();
    const auto found = input.find(member.name);
    const Json* value = found == input.end() ? nullptr : &*found;
    // A missing member with a default is checked as if the default had been given, so the default
    // is cleaned and written out like input.
    if (value == nullptr && node.defaultValue) value = &*node.defaultValue;
    // A missing optional member is left out of the output; a missing required member falls through
    // with a null pointer and reports "Required" at its path.
    if (value == nullptr && node.optional) return Status::Valid;
    path_.emplace_back(member.name);
    Json cleaned;
    const Status status = check(node, value, cleaned);
    output[member.name] = std::move(cleaned);
    path_.pop_back();
    return status;
  }

  Status checkObject(const Node& node, const Json* input, Json& output) {
    if (input == nullptr || !input->is_object()) return wrongType("object", input);
    output = Json::object();
    // Growing an ordered object copies its members; reserving keeps the walk linear.
    output.get_ref<Json::object_t&>().reserve(node.members.size());
    Status status = Status::Valid;
    // Only declared members are read and copied, which is how unknown input members are dropped.
    for (const auto& member : node.members) {
      status = worse(status, checkMember(member, *input, output));
    }
    if (status == Status::Aborted) return status;
    for (const auto& refinement : node.refinements) {
      // Refinements see the cleaned object, with defaults filled and unknown members gone; their
      // problem lands at the object's own path because nothing was pushed.
      if (!refinement.holds(output)) status = flag(refinement.message);
    }
    return status;
  }

  Status checkUnion(const Node& node, const Json* input, Json& output) {
    if (input == nullptr || !input->is_object()) return wrongType("object", input);
    const auto found = input->find(node.discriminator);
    if (found != input->end() && found->is_string()) {
      const auto& value = found->get_ref<const std::string&>();
      for (std::size_t index = 0; index < node.options.size(); ++index) {
        // The first option whose value matches is used for the whole input, including that
        // option's own literal check of the discriminator.
        if (node.optionValues[index] == value) {
          return check(node.options[index].node(), input, output);
        }
      }
    }
    // Produces text such as "'a' | 'b'" for the message.
    std::string expected;
    for (const auto& value : node.optionValues) {
      if (!expected.empty()) expected += " | ";
      expected += fmt::format("'{}'", value);
    }
    // The problem is placed at the discriminator member rather than at the object.
    path_.emplace_back(node.discriminator);
    report("Invalid discriminator value. Expected " + expected, Status::Aborted);
    path_.pop_back();
    return Status::Aborted;
  }
};

}  // namespace

CheckResult check(const Schema& schema, const Json& input) {
  Checker checker;
  CheckResult result;
  // A discarded value, the JSON library's marker for a failed parse, is treated as absent, so the
  // root reports "Required".
  const Json* value = input.is_discarded() ? nullptr : &input;
  checker.check(schema.node(), value, result.value);
  result.problems = std::move(checker.problems);
  return result;
}

}  // namespace velmora::schema

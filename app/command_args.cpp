/*
 * Validates members of a command's JSON arguments and converts them to C++ values. Each reader
 * goes through member, which looks the name up and checks its kind with a member-function pointer,
 * so every error text starts with the member's name. The optional readers treat an absent or null
 * member as nothing and otherwise apply the same strict checks as the required ones.
 */
#include "app/command_args.hpp"

#include <limits>

namespace velmora::app::args {
namespace {

// isKind is a JSON predicate such as &Json::is_string, and kind is the phrase used in the error,
// giving texts like "text must be a string".
const Json& member(const Json& args, const char* name, bool (Json::*isKind)() const,
                   const char* kind) {
  const auto found = args.find(name);
  if (found == args.end()) throw ArgumentError(std::string(name) + " is missing");
  if (!((*found).*isKind)()) throw ArgumentError(std::string(name) + " must be " + kind);
  return *found;
}

// A member holding null counts as absent, so {"name": null} yields nothing rather than a type
// error.
bool present(const Json& args, const char* name) {
  const auto found = args.find(name);
  return found != args.end() && !found->is_null();
}

}  // namespace

std::string string(const Json& args, const char* name) {
  return member(args, name, &Json::is_string, "a string").get<std::string>();
}

int integer(const Json& args, const char* name) {
  const Json& value = member(args, name, &Json::is_number_integer, "a whole number");
  // Above the signed 64-bit range the parser keeps the number unsigned; read as signed it wraps.
  const bool tooLarge = value.is_number_unsigned() &&
                        value.get<unsigned long long>() >
                            static_cast<unsigned long long>(std::numeric_limits<int>::max());
  // For 3000000000, which is unsigned and above int's maximum, tooLarge is set and the signed read
  // is skipped. For -3000000000 the signed read succeeds and the range test below rejects it.
  const auto number = tooLarge ? 0LL : value.get<long long>();
  if (tooLarge || number < std::numeric_limits<int>::min() ||
      number > std::numeric_limits<int>::max()) {
    throw ArgumentError(std::string(name) + " is out of range");
  }
  return static_cast<int>(number);
}

bool boolean(const Json& args, const char* name) {
  return member(args, name, &Json::is_boolean, "true or false").get<bool>();
}

std::optional<std::string> optionalString(const Json& args, const char* name) {
  if (!present(args, name)) return std::nullopt;
  return string(args, name);
}

const Json& object(const Json& args, const char* name) {
  return member(args, name, &Json::is_object, "an object");
}

std::optional<std::vector<std::string>> optionalStrings(const Json& args, const char* name) {
  if (!present(args, name)) return std::nullopt;
  const Json& list = member(args, name, &Json::is_array, "a list of strings");
  std::vector<std::string> out;
  for (const Json& entry : list) {
    if (!entry.is_string()) throw ArgumentError(std::string(name) + " must be a list of strings");
    out.push_back(entry.get<std::string>());
  }
  return out;
}

std::optional<std::map<std::string, std::string>> optionalStringMap(const Json& args,
                                                                    const char* name) {
  if (!present(args, name)) return std::nullopt;
  const Json& object = member(args, name, &Json::is_object, "an object of strings");
  std::map<std::string, std::string> out;
  for (const auto& [key, value] : object.items()) {
    if (!value.is_string()) {
      throw ArgumentError(std::string(name) + " must be an object of strings");
    }
    out.emplace(key, value.get<std::string>());
  }
  return out;
}

}  // namespace velmora::app::args

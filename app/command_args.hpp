#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "base/json.hpp"

// Reading a command's arguments from untrusted JSON: a missing or mistyped member throws an
// ArgumentError whose text names it.
namespace velmora::app::args {

class ArgumentError : public Error {
 public:
  using Error::Error;
};

std::string string(const Json& args, const char* name);
int integer(const Json& args, const char* name);
bool boolean(const Json& args, const char* name);
std::optional<std::string> optionalString(const Json& args, const char* name);
const Json& object(const Json& args, const char* name);
std::optional<std::vector<std::string>> optionalStrings(const Json& args, const char* name);
std::optional<std::map<std::string, std::string>> optionalStringMap(const Json& args,
                                                                    const char* name);

}  // namespace velmora::app::args

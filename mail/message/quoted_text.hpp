#pragma once

#include <string>
#include <string_view>

namespace velmora {

// Cuts quoted history from a reply: everything from the first quote header ("On ... wrote:",
// "-----Original Message-----", "From: ..." at the start of a line, a rule of underscores with
// such a "From:" after it) that follows some text of the writer's own, and every line that
// starts with ">". Nothing the writer wrote above a quote header is ever cut.
std::string stripQuotedText(std::string_view text);

}  // namespace velmora

#pragma once

#include <string>
#include <string_view>

namespace velmora {

// Cuts quoted history from a reply: everything from the first quote header ("On ... wrote:",
// "-----Original Message-----", a rule of underscores, "From: ...") that follows some text of
// the writer's own, and every line that starts with ">". A header before any such text stays.
std::string stripQuotedText(std::string_view text);

}  // namespace velmora

/*
 * Builds the output in one left-to-right pass: text between rewrites is copied as is, and after a
 * rewrite the next trigger is sought from its end, so matches never overlap.
 */
#include "mail/message/markup_rewriter.hpp"

namespace velmora {

std::string rewriteEach(std::string_view text, char trigger, const RewriteMatcher& matcher) {
  std::string out;
  out.reserve(text.size());
  std::size_t copied = 0;
  for (std::size_t at = text.find(trigger); at != std::string_view::npos;) {
    if (auto rewrite = matcher(text, at)) {
      out.append(text.substr(copied, at - copied));
      out.append(rewrite->replacement);
      copied = rewrite->end;
      at = text.find(trigger, rewrite->end);
    } else {
      at = text.find(trigger, at + 1);
    }
  }
  out.append(text.substr(copied));
  return out;
}

}  // namespace velmora

#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// One match: the whole match and the capture groups as byte ranges of the subject.
struct RegexMatch {
  struct Group {
    std::size_t begin = 0;
    std::size_t end = 0;
    bool matched = false;
  };
  std::vector<Group> groups;  // groups[0] is the whole match

  std::size_t begin() const { return groups[0].begin; }
  std::size_t end() const { return groups[0].end; }
  // The text of a group, empty when the group did not take part in the match.
  std::string_view group(std::string_view subject, std::size_t index = 0) const;
  bool matched(std::size_t index) const { return index < groups.size() && groups[index].matched; }
};

// A PCRE2 pattern with JavaScript-like semantics: UTF mode, case-insensitive unless asked
// otherwise, and \b, \w, \d limited to ASCII (no PCRE2_UCP). Compiled once with JIT; a Regex is
// immutable and safe to share between threads. Subjects must be valid UTF-8: an ill-formed
// subject never matches.
class Regex {
 public:
  enum Flags : std::uint32_t {
    kNone = 0,
    kCaseSensitive = 1u << 0,
    kMultiline = 1u << 1,  // ^ and $ at line ends
    kDotAll = 1u << 2,     // . also matches a line feed
  };

  // Throws std::invalid_argument on a malformed pattern: patterns are part of the program.
  explicit Regex(std::string_view pattern, std::uint32_t flags = kNone);
  ~Regex();
  Regex(Regex&&) noexcept;
  Regex& operator=(Regex&&) noexcept;
  Regex(const Regex&) = delete;
  Regex& operator=(const Regex&) = delete;

  bool test(std::string_view subject) const;
  std::optional<RegexMatch> search(std::string_view subject, std::size_t start = 0) const;
  std::vector<RegexMatch> searchAll(std::string_view subject) const;

  // Replaces every match with the text the callback returns for it.
  std::string replaceAll(std::string_view subject,
                         const std::function<std::string(std::string_view subject,
                                                         const RegexMatch&)>& replacement) const;
  // Replaces every match with a fixed text (no group references).
  std::string replaceAll(std::string_view subject, std::string_view replacement) const;

 private:
  struct Compiled;
  class Matcher;
  std::unique_ptr<Compiled> compiled_;
};

}  // namespace velmora

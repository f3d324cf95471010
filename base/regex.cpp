// Wraps PCRE2's 8-bit API. The constructor turns Flags into compile options, compiles the pattern
// and JIT-compiles it. search builds a fresh Matcher on each call and lets PCRE2 check the
// subject's UTF-8. searchAll instead validates once and reuses one Matcher with the check turned
// off, stepping over empty matches by whole code points. replaceAll stitches the text between
// searchAll's matches together with the replacements.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "base/regex.hpp"

#include <pcre2.h>

#include <stdexcept>

#include "base/utf8.hpp"

namespace velmora {
namespace {

// Each thread keeps one JIT stack large enough for long subjects; PCRE2's default of 32 KiB
// runs out on megabyte-sized inputs.
pcre2_jit_stack* threadJitStack() {
  struct Holder {
    // Starts at 32 KiB and may grow to 4 MiB; it is created on a thread's first match and freed
    // when that thread exits.
    pcre2_jit_stack* stack = pcre2_jit_stack_create(32 * 1024, 4 * 1024 * 1024, nullptr);
    ~Holder() { pcre2_jit_stack_free(stack); }
  };
  thread_local Holder holder;
  return holder.stack;
}

struct MatchDataDeleter {
  void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};

struct MatchContextDeleter {
  void operator()(pcre2_match_context* context) const { pcre2_match_context_free(context); }
};

}  // namespace

struct Regex::Compiled {
  pcre2_code* code = nullptr;
  ~Compiled() { pcre2_code_free(code); }
};

std::string_view RegexMatch::group(std::string_view subject, std::size_t index) const {
  if (!matched(index)) return {};
  return subject.substr(groups[index].begin, groups[index].end - groups[index].begin);
}

Regex::Regex(std::string_view pattern, std::uint32_t flags) : compiled_(new Compiled) {
  std::uint32_t options = PCRE2_UTF;
  // With kNone the options are PCRE2_UTF | PCRE2_CASELESS, so matching is case-insensitive unless
  // kCaseSensitive is set.
  if (!(flags & kCaseSensitive)) options |= PCRE2_CASELESS;
  if (flags & kMultiline) options |= PCRE2_MULTILINE;
  if (flags & kDotAll) options |= PCRE2_DOTALL;
  int errorCode = 0;
  PCRE2_SIZE errorOffset = 0;
  compiled_->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                  options, &errorCode, &errorOffset, nullptr);
  if (compiled_->code == nullptr) {
    PCRE2_UCHAR message[256];
    pcre2_get_error_message(errorCode, message, sizeof message);
    // The message names the byte offset in the pattern where compilation stopped.
    throw std::invalid_argument("bad pattern at " + std::to_string(errorOffset) + ": " +
                                reinterpret_cast<const char*>(message));
  }
  // The JIT result is not checked; when JIT compilation fails, pcre2_match interprets the pattern
  // instead.
  pcre2_jit_compile(compiled_->code, PCRE2_JIT_COMPLETE);
}

Regex::~Regex() = default;
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;

namespace {

std::optional<RegexMatch> matchAt(const pcre2_code* code, std::string_view subject,
                                  std::size_t start, std::uint32_t options, pcre2_match_data* data,
                                  pcre2_match_context* context) {
  const int result = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(),
                                 start, options, data, context);
  if (result < 0) return std::nullopt;  // no match, ill-formed subject or a resource limit
  const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
  // The count comes from the pattern, one pair per capture group plus the whole match. Groups that
  // did not take part keep begin 0, end 0 and matched false.
  const std::uint32_t pairs = pcre2_get_ovector_count(data);
  RegexMatch match;
  match.groups.resize(pairs);
  for (std::uint32_t i = 0; i < pairs; ++i) {
    if (ovector[2 * i] == PCRE2_UNSET) continue;
    match.groups[i] = {ovector[2 * i], ovector[2 * i + 1], true};
  }
  return match;
}

}  // namespace

// Matching state for one subject: match data and JIT stack are made once, and the subject's
// UTF-8 is checked once, so walking a long text stays linear.
class Regex::Matcher {
 public:
  Matcher(const pcre2_code* code, std::string_view subject, bool subjectChecked)
      : code_(code),
        subject_(subject),
        options_(subjectChecked ? PCRE2_NO_UTF_CHECK : 0),
        data_(pcre2_match_data_create_from_pattern(code, nullptr)),
        context_(pcre2_match_context_create(nullptr)) {
    // The JIT stack belongs to the constructing thread, so each Matcher is used on the thread that
    // made it.
    pcre2_jit_stack_assign(context_.get(), nullptr, threadJitStack());
  }

  std::optional<RegexMatch> next(std::size_t start) {
    // A start equal to the size is still tried, so a pattern can match empty at the very end.
    if (start > subject_.size()) return std::nullopt;
    return matchAt(code_, subject_, start, options_, data_.get(), context_.get());
  }

 private:
  const pcre2_code* code_;
  std::string_view subject_;
  std::uint32_t options_;
  std::unique_ptr<pcre2_match_data, MatchDataDeleter> data_;
  std::unique_ptr<pcre2_match_context, MatchContextDeleter> context_;
};

std::optional<RegexMatch> Regex::search(std::string_view subject, std::size_t start) const {
  // Passes false, so PCRE2 validates the UTF-8 on this call, and an ill-formed subject returns no
  // match.
  return Matcher(compiled_->code, subject, false).next(start);
}

bool Regex::test(std::string_view subject) const {
  return search(subject).has_value();
}

std::vector<RegexMatch> Regex::searchAll(std::string_view subject) const {
  std::vector<RegexMatch> matches;
  // An ill-formed subject gives no matches without reaching PCRE2, which makes the Matcher's
  // skipped UTF check valid.
  if (!utf8::isValid(subject)) return matches;
  Matcher matcher(compiled_->code, subject, true);
  std::size_t start = 0;
  while (auto match = matcher.next(start)) {
    // For a non-empty match the next search starts where this one ended, so matches never overlap.
    start = match->end();
    if (match->end() == match->begin()) {
      // Step past an empty match by one whole code point.
      if (start >= subject.size()) {
        matches.push_back(std::move(*match));
        break;
      }
      // Skips the lead byte, then any 10xxxxxx continuation bytes. For "x*" on "aé" (bytes a, C3,
      // A9), the empty matches fall at 0, 1 and 3.
      ++start;
      while (start < subject.size() && (static_cast<unsigned char>(subject[start]) & 0xC0) == 0x80)
        ++start;
    }
    matches.push_back(std::move(*match));
  }
  return matches;
}

std::string Regex::replaceAll(
    std::string_view subject,
    const std::function<std::string(std::string_view, const RegexMatch&)>& replacement) const {
  std::string out;
  std::size_t copied = 0;
  for (const RegexMatch& match : searchAll(subject)) {
    // copied is the end of the previous match; matches arrive in order and do not overlap, so each
    // gap is copied once. With no matches, including an ill-formed subject, the subject comes back
    // unchanged.
    out.append(subject.substr(copied, match.begin() - copied));
    out += replacement(subject, match);
    copied = match.end();
  }
  out.append(subject.substr(copied));
  return out;
}

std::string Regex::replaceAll(std::string_view subject, std::string_view replacement) const {
  // The same text is used for every match, without interpreting group references.
  return replaceAll(subject,
                    [&](std::string_view, const RegexMatch&) { return std::string(replacement); });
}

}  // namespace velmora

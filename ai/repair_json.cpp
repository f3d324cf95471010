/*
 * Repairs a cut-off JSON text in one pass. Repairer copies the input into out_, tracks strings and
 * escapes, and keeps in closers_ a stack of the brackets still to be closed. A closing bracket
 * that skips open ones closes those first. A key met right after an open array closes that array.
 * At the end it closes an open string, drops a dangling comma or colon, and closes every open
 * bracket. The result is returned only when Json::accept parses it.
 */
#include "ai/repair_json.hpp"

#include <algorithm>

#include "base/json.hpp"

namespace velmora::ai {
namespace {

bool isJsonSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::size_t nextNonSpace(std::string_view text, std::size_t from) {
  while (from < text.size() && isJsonSpace(text[from])) ++from;
  return from;
}

class Repairer {
 public:
  explicit Repairer(std::string_view text) : text_(text) {}

  std::optional<std::string> run() {
    for (position_ = 0; position_ < text_.size(); ++position_) {
      const char c = text_[position_];
      if (inString_) {
        copyStringCharacter(c);
      } else if (!copyStructuralCharacter(c)) {
        // A closer with no matching opener anywhere cannot be repaired.
        return std::nullopt;
      }
    }
    finish();
    if (!Json::accept(out_)) return std::nullopt;
    return out_;
  }

 private:
  void copyStringCharacter(char c) {
    out_ += c;
    if (escaped_) {
      escaped_ = false;
    } else if (c == '\\') {
      escaped_ = true;
    } else if (c == '"') {
      inString_ = false;
      closeArraysBeforeKey();
    }
  }

  // A key right after an array means the model left arrays open inside an object.
  void closeArraysBeforeKey() {
    const std::size_t next = nextNonSpace(text_, position_ + 1);
    const bool isKey = next < text_.size() && text_[next] == ':';
    const bool objectOpen = std::find(closers_.begin(), closers_.end(), '}') != closers_.end();
    if (!isKey || closers_.empty() || closers_.back() != ']' || !objectOpen) return;
    std::string brackets;
    while (!closers_.empty() && closers_.back() == ']') {
      brackets += ']';
      closers_.pop_back();
    }
    // Worked example: input {"a":[1, "b":2} has out_ {"a":[1, "b" with closers_ "}]" when the
    // quote after b is read. The next character is ':', so brackets is "]". insertAt moves back
    // over the space to the comma, and ", " becomes "],", which gives {"a":[1],"b".
    std::size_t insertAt = stringStart_;
    std::size_t beforeSpace = insertAt;
    while (beforeSpace > 0 && isJsonSpace(out_[beforeSpace - 1])) --beforeSpace;
    if (beforeSpace > 0 && out_[beforeSpace - 1] == ',') insertAt = beforeSpace - 1;
    out_.replace(insertAt, stringStart_ - insertAt, brackets + ",");
  }

  bool copyStructuralCharacter(char c) {
    switch (c) {
      case '"':
        inString_ = true;
        stringStart_ = out_.size();
        out_ += c;
        return true;
      case '{':
        closers_.push_back('}');
        out_ += c;
        return true;
      case '[':
        closers_.push_back(']');
        out_ += c;
        return true;
      case '}':
      case ']': {
        const auto found = std::find(closers_.rbegin(), closers_.rend(), c);
        if (found == closers_.rend()) return false;
        // keep is the index of the matching closer, and every closer above it is written out
        // first. Example: closers_ "}]" and input '}' give keep 0, so "]" is written, then "}".
        const std::size_t keep = static_cast<std::size_t>(closers_.rend() - found) - 1;
        while (closers_.size() > keep + 1) {
          out_ += closers_.back();
          closers_.pop_back();
        }
        closers_.pop_back();
        out_ += c;
        return true;
      }
      default:
        out_ += c;
        return true;
    }
  }

  void finish() {
    if (inString_) out_ += '"';
    std::size_t end = out_.size();
    while (end > 0 && isJsonSpace(out_[end - 1])) --end;
    // Only one such character is dropped. For example, [1,2, becomes [1,2] after closing.
    if (end > 0 && (out_[end - 1] == ',' || out_[end - 1] == ':')) out_.erase(end - 1);
    while (!closers_.empty()) {
      out_ += closers_.back();
      closers_.pop_back();
    }
  }

  std::string_view text_;
  std::string out_;
  std::string closers_;
  std::size_t position_ = 0;
  std::size_t stringStart_ = 0;
  bool inString_ = false;
  bool escaped_ = false;
};

}  // namespace

std::optional<std::string> repairJson(std::string_view text) {
  return Repairer(text).run();
}

}  // namespace velmora::ai

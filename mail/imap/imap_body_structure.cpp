/*
 * Turns a server's BODYSTRUCTURE text into the list of leaf parts. Reader parses the text into a
 * tree of Node values (lists, strings, NIL). collect walks that tree depth-first and numbers the
 * sections, and leaf rebuilds each part's MIME header from its positional fields. Any malformed
 * value, trailing text or nesting past kMaxBodyDepth gives an empty list rather than a partial
 * one, while reaching kMaxBodyParts only cuts the list short.
 */
#include "mail/imap/imap_body_structure.hpp"

#include <optional>

#include "base/text.hpp"

namespace velmora {
namespace {

// A BODYSTRUCTURE value: a string (quoted, literal or atom), NIL, or a list of values.
struct Node {
  bool isList = false;
  bool isNil = false;
  std::string text;
  std::vector<Node> items;
};

class Reader {
 public:
  explicit Reader(const std::string& data) : data_(data) {}

  // Dispatches on the first non-space byte. depth counts the lists already entered, so a value
  // nested more than kMaxBodyDepth lists deep fails instead of recursing without bound.
  std::optional<Node> value(std::size_t depth) {
    skipSpaces();
    if (at_ >= data_.size() || depth > kMaxBodyDepth) return std::nullopt;
    const char c = data_[at_];
    if (c == '(') return list(depth);
    if (c == '"') return quoted();
    if (c == '{') return literal();
    return atom();
  }

  // Spaces are the only separator skipped, so a trailing CRLF or any other byte after the root
  // makes the whole structure unreadable.
  bool atEnd() {
    skipSpaces();
    return at_ == data_.size();
  }

 private:
  void skipSpaces() {
    while (at_ < data_.size() && data_[at_] == ' ') ++at_;
  }

  std::optional<Node> list(std::size_t depth) {
    Node node;
    node.isList = true;
    // Steps over the opening parenthesis. Running out of text before the closing one fails the
    // list, and through it every enclosing list.
    ++at_;
    while (true) {
      skipSpaces();
      if (at_ >= data_.size()) return std::nullopt;
      if (data_[at_] == ')') {
        ++at_;
        return node;
      }
      std::optional<Node> item = value(depth + 1);
      if (!item) return std::nullopt;
      node.items.push_back(std::move(*item));
    }
  }

  std::optional<Node> quoted() {
    Node node;
    // A backslash takes the next byte as it is, so the quoted text a\"b yields a"b. A string with
    // no closing quote fails.
    for (++at_; at_ < data_.size(); ++at_) {
      if (data_[at_] == '\\' && at_ + 1 < data_.size()) {
        node.text += data_[++at_];
      } else if (data_[at_] == '"') {
        ++at_;
        return node;
      } else {
        node.text += data_[at_];
      }
    }
    return std::nullopt;
  }

  std::optional<Node> literal() {
    const std::size_t close = data_.find('}', at_);
    // The braces may hold at most ten characters, so the count stays at or below 9999999999. Each
    // character must be a digit, and {} reads as an empty literal.
    if (close == std::string::npos || close - at_ > 11) return std::nullopt;
    std::size_t length = 0;
    for (std::size_t i = at_ + 1; i < close; ++i) {
      if (data_[i] < '0' || data_[i] > '9') return std::nullopt;
      length = length * 10 + static_cast<std::size_t>(data_[i] - '0');
    }
    // The count must be followed by CRLF and at least that many bytes. For {3}, then CRLF, then
    // abc, the node holds abc and reading resumes after the c.
    if (data_.compare(close + 1, 2, "\r\n") != 0 || data_.size() - (close + 3) < length) {
      return std::nullopt;
    }
    Node node;
    node.text = data_.substr(close + 3, length);
    at_ = close + 3 + length;
    return node;
  }

  std::optional<Node> atom() {
    // An atom runs to the next space or parenthesis, so a stray ')' gives an empty atom and fails.
    // NIL in any case becomes an empty text that textOf reads like a missing field.
    const std::size_t end = data_.find_first_of(" ()", at_);
    const std::size_t stop = end == std::string::npos ? data_.size() : end;
    if (stop == at_) return std::nullopt;
    Node node;
    node.text = data_.substr(at_, stop - at_);
    node.isNil = text::toUpper(node.text) == "NIL";
    if (node.isNil) node.text.clear();
    at_ = stop;
    return node;
  }

  // Only a reference is held, so the string given to the constructor must outlive the reader.
  const std::string& data_;
  std::size_t at_ = 0;
};

// Returns null past the end, so a shorter structure from a server only leaves later fields empty.
const Node* item(const Node& node, std::size_t index) {
  return index < node.items.size() ? &node.items[index] : nullptr;
}

// A list where a string is expected reads as empty rather than failing.
std::string textOf(const Node* node) {
  return node == nullptr || node->isList ? std::string() : node->text;
}

// A header value without the bytes that would end the header line or the string.
std::string headerSafe(const std::string& value) {
  std::string safe;
  // For example, a name a"b comes out as a\"b, and a CR or LF in a value never reaches the rebuilt
  // header.
  for (const char c : value) {
    if (c == '\r' || c == '\n' || c == '\0') continue;
    if (c == '"' || c == '\\') safe += '\\';
    safe += c;
  }
  return safe;
}

// "; name="value"" for each pair of a parameter list. RFC 2231 names ("filename*") keep their
// value unquoted, as they are written.
std::string parameters(const Node* list) {
  std::string result;
  if (list == nullptr || !list->isList) return result;
  // Items pair up as name and value, and an odd last item is ignored. A name that is empty or
  // holds a space, ';', '=' or a quote is skipped with its value.
  for (std::size_t i = 0; i + 1 < list->items.size(); i += 2) {
    const std::string name = headerSafe(textOf(&list->items[i]));
    const std::string value = headerSafe(textOf(&list->items[i + 1]));
    if (name.empty() || name.find_first_of(" ;=\"") != std::string::npos) continue;
    // A starred name is written bare only while its value has no space, ';', quote or backslash,
    // so filename*=utf-8''a%20b stays unquoted. Any other value is quoted like a plain parameter.
    const bool extended = name.back() == '*' && value.find_first_of(" ;\"\\") == std::string::npos;
    result += "; " + name + (extended ? "=" + value : "=\"" + value + "\"");
  }
  return result;
}

// At most 15 decimal digits, so the size stays below 10^15 and cannot overflow. NIL, a list, a
// missing field or any non-digit reads as 0, which ImapBodyReader::readsHeaderForBody takes as one
// sign of a body kept in the header.
std::uint64_t sizeOf(const Node* node) {
  const std::string digits = textOf(node);
  if (digits.empty() || digits.size() > 15) return 0;
  std::uint64_t size = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return 0;
    size = size * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return size;
}

ImapBodyPart leaf(const Node& node, const std::string& section) {
  ImapBodyPart part;
  part.section = section;
  // Fields are positional: 0 type, 1 subtype, 2 parameter list, 5 transfer encoding, 6 size.
  part.type = text::toLower(textOf(item(node, 0)));
  part.subtype = text::toLower(textOf(item(node, 1)));
  part.size = sizeOf(item(node, 6));
  // A type without its subtype means what RFC 2045 says: text/plain for text, else a file.
  const std::string type = part.type.empty() ? "text" : part.type;
  // A part listed as IMAGE with a NIL subtype becomes image/octet-stream, and one with no type at
  // all becomes text/plain.
  const std::string subtype = !part.subtype.empty() ? part.subtype
                              : type == "text"      ? "plain"
                                                    : "octet-stream";
  part.mimeHeader = "Content-Type: " + headerSafe(type) + "/" + headerSafe(subtype) +
                    parameters(item(node, 2)) + "\r\n";
  const std::string encoding = headerSafe(textOf(item(node, 5)));
  if (!encoding.empty()) part.mimeHeader += "Content-Transfer-Encoding: " + encoding + "\r\n";
  // The extension data starts after the type's own fields: lines for text, envelope, body and
  // lines for an attached message; the disposition is its second field.
  std::size_t extension = 7;
  // A text part's MD5 is therefore item 8 and its disposition item 9. For an attached message they
  // are items 10 and 11.
  if (part.type == "text") extension = 8;
  if (part.type == "message" && (part.subtype == "rfc822" || part.subtype == "global")) {
    extension = 10;
  }
  const Node* disposition = item(node, extension + 1);
  if (disposition != nullptr && disposition->isList && !disposition->items.empty()) {
    const std::string kind = headerSafe(textOf(item(*disposition, 0)));
    // A disposition kind holding a space or ';' is left out rather than written into the header.
    if (!kind.empty() && kind.find_first_of(" ;") == std::string::npos) {
      part.mimeHeader +=
          "Content-Disposition: " + kind + parameters(item(*disposition, 1)) + "\r\n";
    }
  }
  return part;
}

void collect(const Node& node, const std::string& section, std::vector<ImapBodyPart>& parts) {
  // Once kMaxBodyParts leaves are gathered, each further call returns at once, so the list is cut
  // rather than emptied.
  if (parts.size() >= kMaxBodyParts || !node.isList || node.items.empty()) return;
  if (!node.items.front().isList) {
    // A list whose first item is a string is a single part, and a one-part message's root gets
    // section 1.
    parts.push_back(leaf(node, section.empty() ? "1" : section));
    return;
  }
  // A multipart: its parts are the leading lists, numbered from 1.
  std::size_t number = 0;
  for (const Node& child : node.items) {
    // The first non-list item, the multipart subtype, ends the children. Numbers join with dots,
    // so the second child of part 1 is 1.2.
    if (!child.isList) break;
    ++number;
    collect(child,
            section.empty() ? std::to_string(number) : section + "." + std::to_string(number),
            parts);
  }
}

}  // namespace

std::vector<ImapBodyPart> parseBodyStructure(const std::string& structure) {
  Reader reader(structure);
  const std::optional<Node> root = reader.value(0);
  // A readable value that is not a list, or that is followed by more text, counts as unreadable.
  if (!root || !root->isList || !reader.atEnd()) return {};
  std::vector<ImapBodyPart> parts;
  collect(*root, "", parts);
  return parts;
}

}  // namespace velmora

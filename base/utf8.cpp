/*
 * UTF-8 helpers built around sequenceLength, which accepts only well-formed sequences and returns
 * 0 for anything else. Validation, sanitizing, counting and decoding all advance by that length,
 * and step over a single byte when it is 0, so no loop stalls on bad input. decodeAt and sanitize
 * substitute U+FFFD for ill-formed bytes, and encode does the same for code points that cannot be
 * encoded.
 */
#include "base/utf8.hpp"

namespace velmora::utf8 {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Length of the well-formed sequence starting at offset, or 0 when it is ill-formed.
std::size_t sequenceLength(std::string_view text, std::size_t offset) {
  // Callers pass only offsets below text.size(), so byte(0) is in range; later bytes are read only
  // after the available check.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[offset + i]); };
  const std::size_t available = text.size() - offset;
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // bounds of the second byte
  // Leads C0, C1 and F5 upward are rejected here, as are bare continuation bytes 80 to BF.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // Narrowing the second byte's range rejects overlong forms after E0 and F0, surrogates after
    // ED, and values above U+10FFFF after F4; for example, ED A0 80 fails because A0 > 9F.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is ill-formed.
  if (available < length) return 0;
  if (byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return length;
}

}  // namespace

bool isValid(std::string_view text) {
  for (std::size_t offset = 0; offset < text.size();) {
    const std::size_t length = sequenceLength(text, offset);
    if (length == 0) return false;
    offset += length;
  }
  return true;
}

std::string sanitize(std::string_view text) {
  // Valid text is copied whole, without the byte loop.
  if (isValid(text)) return std::string(text);
  std::string out;
  out.reserve(text.size() + 8);
  for (std::size_t offset = 0; offset < text.size();) {
    const std::size_t length = sequenceLength(text, offset);
    if (length == 0) {
      // "A" followed by 80 80 becomes "A" and a single U+FFFD, because the loop below swallows the
      // second 80.
      out += encode(kReplacement);
      ++offset;
      // Continuation bytes that follow a bad lead belong to the same bad subpart.
      while (offset < text.size() && (static_cast<unsigned char>(text[offset]) & 0xC0) == 0x80 &&
             sequenceLength(text, offset) == 0) {
        ++offset;
      }
    } else {
      out.append(text.substr(offset, length));
      offset += length;
    }
  }
  return out;
}

std::size_t countCodePoints(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t offset = 0; offset < text.size(); ++count) {
    const std::size_t length = sequenceLength(text, offset);
    // Each ill-formed byte counts as one code point.
    offset += length == 0 ? 1 : length;
  }
  return count;
}

std::size_t countUtf16Units(std::string_view text) {
  std::size_t units = 0;
  for (std::size_t offset = 0; offset < text.size();) {
    const std::size_t length = sequenceLength(text, offset);
    // Four-byte sequences lie above U+FFFF and need a surrogate pair; every other sequence, and
    // each ill-formed byte, is one unit.
    units += length == 4 ? 2 : 1;
    offset += length == 0 ? 1 : length;
  }
  return units;
}

std::size_t byteOffsetOfCodePoint(std::string_view text, std::size_t index) {
  std::size_t offset = 0;
  // An index past the end gives text.size(); stepping by whole sequences means a well-formed code
  // point is never split, which firstCodePoints relies on.
  for (std::size_t count = 0; offset < text.size() && count < index; ++count) {
    const std::size_t length = sequenceLength(text, offset);
    offset += length == 0 ? 1 : length;
  }
  return offset;
}

std::string_view firstCodePoints(std::string_view text, std::size_t maxCodePoints) {
  return text.substr(0, byteOffsetOfCodePoint(text, maxCodePoints));
}

std::string encode(char32_t codePoint) {
  // Surrogates and values beyond U+10FFFF have no UTF-8 form, so they are encoded as U+FFFD.
  if ((codePoint >= 0xD800 && codePoint <= 0xDFFF) || codePoint > 0x10FFFF) {
    codePoint = kReplacement;
  }
  std::string out;
  if (codePoint < 0x80) {
    out += static_cast<char>(codePoint);
  } else if (codePoint < 0x800) {
    out += static_cast<char>(0xC0 | (codePoint >> 6));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else if (codePoint < 0x10000) {
    out += static_cast<char>(0xE0 | (codePoint >> 12));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (codePoint >> 18));
    out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  }
  return out;
}

char32_t decodeAt(std::string_view text, std::size_t& offset) {
  const std::size_t length = sequenceLength(text, offset);
  if (length == 0) {
    // An ill-formed byte consumes exactly one byte and yields U+FFFD.
    ++offset;
    return kReplacement;
  }
  const auto byte = [&](std::size_t i) {
    return static_cast<char32_t>(static_cast<unsigned char>(text[offset + i]));
  };
  char32_t value = 0;
  switch (length) {
    case 1:
      value = byte(0);
      break;
    case 2:
      // The masks strip the lead's length marker and each continuation byte's 10 prefix; for
      // example, C3 A9 gives (0x03<<6)|0x29 = 0xE9.
      value = ((byte(0) & 0x1F) << 6) | (byte(1) & 0x3F);
      break;
    case 3:
      value = ((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
      break;
    default:
      value = ((byte(0) & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) |
              (byte(3) & 0x3F);
  }
  offset += length;
  return value;
}

}  // namespace velmora::utf8

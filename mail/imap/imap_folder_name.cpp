/*
 * Converts folder names between UTF-8 and the modified UTF-7 that IMAP servers without UTF-8 use.
 * Printable ASCII stays as it is, except '&', which is written "&-". Each run of other characters
 * becomes '&', then the base64 of its UTF-16 big-endian form with no padding and ',' in place of
 * '/', then '-'. Decoding reverses each run; a run that does not decode is kept as it stands.
 */
#include "mail/imap/imap_folder_name.hpp"

#include <algorithm>
#include <optional>

#include "base/utf8.hpp"
#include "mail/message/base64.hpp"

namespace velmora {
namespace {

bool isPrintableAscii(char32_t c) {
  return c >= 0x20 && c <= 0x7e;
}

std::string encodeRun(const std::u32string& run) {
  std::string utf16;
  const auto unit = [&](char32_t value) {
    utf16 += static_cast<char>((value >> 8) & 0xff);
    utf16 += static_cast<char>(value & 0xff);
  };
  for (const char32_t c : run) {
    // Characters beyond the 16-bit range take a surrogate pair, high unit first.
    if (c >= 0x10000) {
      unit(0xd800 + ((c - 0x10000) >> 10));
      unit(0xdc00 + ((c - 0x10000) & 0x3ff));
    } else {
      unit(c);
    }
  }
  // "ü" (U+00FC) is the bytes 00 FC; base64 gives "APw=", which without padding becomes "&APw-",
  // as in "M&APw-ller".
  std::string encoded = base64::encode(utf16);
  encoded.erase(std::remove(encoded.begin(), encoded.end(), '='), encoded.end());
  std::replace(encoded.begin(), encoded.end(), '/', ',');
  return "&" + encoded + "-";
}

std::optional<std::string> decodeRun(std::string_view run) {
  std::string standard(run);
  std::replace(standard.begin(), standard.end(), ',', '/');
  const std::optional<std::string> utf16 = base64::decodeUrl(standard);
  // A run must decode to whole 16-bit units; an odd byte count or an empty result counts as
  // malformed.
  if (!utf16 || utf16->empty() || utf16->size() % 2 != 0) return std::nullopt;
  std::string utf8;
  for (std::size_t i = 0; i < utf16->size(); i += 2) {
    char32_t value = (static_cast<unsigned char>((*utf16)[i]) << 8) |
                     static_cast<unsigned char>((*utf16)[i + 1]);
    // A high surrogate is joined with the unit after it, which must be a low surrogate; otherwise
    // the run is rejected.
    if (value >= 0xd800 && value < 0xdc00 && i + 3 < utf16->size()) {
      const char32_t low = (static_cast<unsigned char>((*utf16)[i + 2]) << 8) |
                           static_cast<unsigned char>((*utf16)[i + 3]);
      if (low < 0xdc00 || low > 0xdfff) return std::nullopt;
      value = 0x10000 + ((value - 0xd800) << 10) + (low - 0xdc00);
      i += 2;
    }
    utf8 += utf8::encode(value);
  }
  return utf8;
}

}  // namespace

std::string encodeFolderName(std::string_view utf8Name) {
  std::string encoded;
  std::u32string run;
  for (std::size_t offset = 0; offset < utf8Name.size();) {
    const char32_t c = utf8::decodeAt(utf8Name, offset);
    if (isPrintableAscii(c)) {
      if (!run.empty()) encoded += encodeRun(run);
      run.clear();
      // A literal '&' becomes "&-", so it cannot be taken for the start of an encoded run.
      encoded += c == U'&' ? std::string("&-") : std::string(1, static_cast<char>(c));
    } else {
      run += c;
    }
  }
  if (!run.empty()) encoded += encodeRun(run);
  return encoded;
}

std::string decodeFolderName(std::string_view serverName) {
  std::string decoded;
  for (std::size_t i = 0; i < serverName.size(); ++i) {
    const std::size_t end = serverName.find('-', i);
    // An '&' with no '-' anywhere after it is copied as a plain character, like every other byte.
    if (serverName[i] != '&' || end == std::string_view::npos) {
      decoded += serverName[i];
      continue;
    }
    const std::string_view run = serverName.substr(i + 1, end - i - 1);
    // "&-" stands for '&' itself.
    const std::optional<std::string> text = run.empty() ? "&" : decodeRun(run);
    // A run that fails to decode is copied with its '&' and '-', so the name still reads as the
    // server sent it.
    decoded += text.value_or(std::string(serverName.substr(i, end - i + 1)));
    i = end;
  }
  return decoded;
}

}  // namespace velmora

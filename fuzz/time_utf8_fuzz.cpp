// The ISO time parser and the UTF-8 helpers on any bytes. What they promise is checked: a parsed
// time prints as a valid time, sanitized text is valid, cuts never split a code point.
#include <algorithm>
#include <cstdlib>

#include "base/time.hpp"
#include "base/utf8.hpp"
#include "fuzz/fuzz_input.hpp"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velmora;
  const std::string_view text = fuzz::bytesOf(data, size);

  const std::optional<time::Instant> instant = time::parseIso(text);
  require(instant.has_value() == time::isValidDateTime(text));
  if (instant) {
    const std::string printed = time::formatIso(*instant);
    require(time::isValidDateTime(printed));
    require(time::parseIso(printed) == instant);
  }

  const std::string clean = utf8::sanitize(text);
  require(utf8::isValid(clean));
  require(utf8::isValid(text) == (clean == text));
  const std::size_t codePoints = utf8::countCodePoints(clean);
  utf8::countUtf16Units(text);
  const std::size_t cut = size > 0 ? data[0] % 64 : 0;
  const std::string_view first = utf8::firstCodePoints(clean, cut);
  require(utf8::isValid(first));
  require(utf8::countCodePoints(first) == std::min(cut, codePoints));
  require(utf8::byteOffsetOfCodePoint(clean, cut) == first.size());
  for (std::size_t offset = 0; offset < text.size();) {
    const std::size_t before = offset;
    require(utf8::isValid(utf8::encode(utf8::decodeAt(text, offset))));
    require(offset > before && offset <= text.size());
  }
  return 0;
}

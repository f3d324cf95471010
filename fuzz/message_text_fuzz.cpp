// An e-mail body as the mailbox hands it over: htmlToText for an HTML body, then
// prepareMessageText as for the model and the preview. The results are valid UTF-8 and the cut
// keeps to its limit.
#include <cstdlib>

#include "base/utf8.hpp"
#include "fuzz/fuzz_input.hpp"
#include "mail/message/html_to_text.hpp"
#include "mail/message/prepare_message_text.hpp"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

constexpr std::string_view kShortened = " […text shortened]";

void checkPrepared(std::string_view body, std::size_t maxCharacters) {
  const std::string prepared = velmora::prepareMessageText(body, maxCharacters);
  require(velmora::utf8::isValid(prepared));
  require(velmora::utf8::countCodePoints(prepared) <=
          maxCharacters + velmora::utf8::countCodePoints(kShortened));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body = velmora::fuzz::bytesOf(data, size);
  const std::string text = velmora::htmlToText(body);
  require(velmora::utf8::isValid(text));
  // A short cap as well, so cuts land inside the fuzzer's small inputs.
  const std::size_t shortCap = size > 0 ? 1 + data[0] % 200 : 1;
  for (const std::string_view input : {body, std::string_view(text)}) {
    checkPrepared(input, velmora::kDefaultMaxCharacters);
    checkPrepared(input, shortCap);
  }
  return 0;
}

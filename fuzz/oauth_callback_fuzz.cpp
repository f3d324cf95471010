// What the sign-in listener does with the bytes a browser (or anything else on this computer)
// sends: the request line's target, the callback's parameters, the decision and the reply.
#include <algorithm>
#include <cstdlib>
#include <variant>

#include "base/utf8.hpp"
#include "fuzz/fuzz_input.hpp"
#include "host/oauth_callback.hpp"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

// The listener reads one request of at most this many bytes.
constexpr std::size_t kMaxRequestBytes = 8192;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velmora::host;
  const std::string_view request = velmora::fuzz::bytesOf(data, std::min(size, kMaxRequestBytes));
  const std::optional<std::string> target = oauth::getRequestTarget(request);
  if (!target) return 0;
  require(velmora::utf8::isValid(*target));
  for (const std::string_view name : {"code", "state", "error"}) {
    if (const std::optional<std::string> value = oauth::queryParameter(*target, name)) {
      require(velmora::utf8::isValid(*value));
    }
  }
  if (!oauth::isCallbackTarget(*target)) return 0;
  const oauth::Outcome outcome = oauth::decideCallback(*target, "state-from-the-sign-in");
  if (const auto* error = std::get_if<oauth::LoopbackError>(&outcome)) {
    const std::string described = error->describe();
    // The text is quoted: no line break of the request reaches the command's answer.
    require(described.find_first_of("\r\n") == std::string::npos);
  }
  oauth::pageReply(std::holds_alternative<std::string>(outcome));
  return 0;
}

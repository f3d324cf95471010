/*
 * Turns raw message bytes into a GMime message: after the one-time set-up the bytes feed a memory
 * stream and a parser, and both are unreferenced on return.
 */
#include "mail/message/gmime_objects.hpp"

#include <mutex>

namespace velmora {

void ensureGmimeReady() {
  static std::once_flag initialised;
  std::call_once(initialised, [] { g_mime_init(); });
}

GMimeMessage* parseMimeMessage(const std::string& bytes) {
  ensureGmimeReady();
  Owned<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(bytes.data(), bytes.size()));
  Owned<GMimeParser> parser(g_mime_parser_new_with_stream(stream.object));
  return g_mime_parser_construct_message(parser.object, nullptr);
}

}  // namespace velmora

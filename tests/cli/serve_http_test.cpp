/*
 * Tests RequestReader, an incremental HTTP/1.1 request parser. Bytes go in with add in pieces of
 * any size until the header is read, and readBody then reads the body under its own cap; next()
 * moves on to a following request on the same connection. Refusals tell apart a header over its
 * cap, a body over its cap, and input that is not HTTP.
 */
#include "cli/serve_http.hpp"

#include <gtest/gtest.h>

#include <string>

namespace velmora::testing {
namespace {

using Status = cli::RequestReader::Status;

// The header cap for the limit cases; the request line and the closing blank line count against
// it.
constexpr std::size_t kMaxHeader = 64;

std::string repeated(std::string_view text, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += text;
  return all;
}

// Feeds bytes in pieces of `piece`, reading the body once the header is read, until the request
// is read or refused; the rest stay in `bytes`.
Status feed(cli::RequestReader& reader, std::string_view& bytes, std::size_t piece,
            Status status = Status::NeedMore) {
  // Once add reports HeaderRead, readBody runs before any more bytes go in, since the body may
  // already be buffered. The loop returns on any status but NeedMore, or with NeedMore when the
  // input runs out.
  while (true) {
    if (status == Status::HeaderRead) status = reader.readBody();
    if (status != Status::NeedMore || bytes.empty()) return status;
    status = reader.add(bytes.substr(0, piece));
    bytes.remove_prefix(std::min(piece, bytes.size()));
  }
}

TEST(RequestReaderTest, ReadsARequestAlikeWhetherItComesWholeOrAByteAtATime) {
  const std::string request =
      "POST /api/command/set_theme?x=1 HTTP/1.1\r\nHost: h\r\nContent-Length: 4\r\n\r\nbody"
      "GET / HTTP/1.1\r\n\r\n";
  // The whole request at once, single bytes, and 7-byte pieces that split lines and the
  // header-body boundary must all give the same result.
  for (const std::size_t piece : {request.size(), std::size_t{1}, std::size_t{7}}) {
    SCOPED_TRACE(piece);
    // A 1024-byte header cap and a 16-byte body cap.
    cli::RequestReader reader(1024, 16);
    std::string_view bytes = request;
    ASSERT_EQ(feed(reader, bytes, piece), Status::Complete);
    EXPECT_EQ(reader.request().method, "POST");
    EXPECT_EQ(reader.request().path, "/api/command/set_theme");
    // The header was sent as Host, so headerValue must match the name whatever its case.
    EXPECT_EQ(cli::headerValue(reader.request().headers, "host"), "h");
    EXPECT_EQ(reader.request().body, "body");
    EXPECT_TRUE(reader.keepAlive());
    // The next request, without header lines, on the same connection.
    ASSERT_EQ(feed(reader, bytes, piece, reader.next()), Status::Complete);
    EXPECT_EQ(reader.request().path, "/");
    EXPECT_TRUE(reader.request().headers.empty());
  }
}

TEST(RequestReaderTest, CapsTheWholeHeaderAndTheBodyAndRefusesWhatIsNotHttp) {
  const std::string line = "GET /api/events HTTP/1.1\r\n";  // 26 bytes
  // "Exactly the cap" is 26 + 3 + 31 + 2 + 2 = 64 bytes, and one more a makes 65. Twenty short
  // lines bring the header to 146 bytes with no end in sight. Two 9-byte chunks total 18, over the
  // 16-byte cap, although each chunk alone is under it. "HT1.1" is not a valid version.
  const struct {
    const char* what;
    std::string bytes;
    Status status;
  } cases[] = {
      {"a header of exactly the cap", line + "X: " + std::string(31, 'a') + "\r\n\r\n",
       Status::Complete},
      {"one byte more", line + "X: " + std::string(32, 'a') + "\r\n\r\n", Status::HeaderTooLarge},
      {"many short lines", line + repeated("X: y\r\n", 20), Status::HeaderTooLarge},
      {"a request line without end", std::string(200, 'G'), Status::HeaderTooLarge},
      {"a body longer than its cap",
       "POST / HTTP/1.1\r\nContent-Length: 17\r\n\r\n" + std::string(17, 'b'),
       Status::BodyTooLarge},
      {"chunks longer than the cap together",
       "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n" + repeated("9\r\naaaaaaaaa\r\n", 2) +
           "0\r\n\r\n",
       Status::BodyTooLarge},
      {"not HTTP", "HELLO THERE\r\n\r\n", Status::Malformed},
      {"a version cut short", "GET / HT1.1\r\n\r\n", Status::Malformed},
      {"a broken header line", line + "no colon here\r\n\r\n", Status::Malformed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    cli::RequestReader reader(kMaxHeader, 16);
    std::string_view bytes = c.bytes;
    // Fed one byte at a time, so each refusal must come while the bytes are still arriving.
    EXPECT_EQ(feed(reader, bytes, 1), c.status);
  }
  // The path is known from the request line, so a refusal can take its form.
  cli::RequestReader reader(kMaxHeader, 16);
  const std::string tooLarge = line + std::string(100, 'a');
  std::string_view bytes = tooLarge;
  // 26 + 100 bytes with no blank line exceed the 64-byte cap, yet the path from the complete
  // request line is kept.
  EXPECT_EQ(feed(reader, bytes, 5), Status::HeaderTooLarge);
  EXPECT_EQ(reader.request().path, "/api/events");
}

}  // namespace
}  // namespace velmora::testing

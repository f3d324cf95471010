#include "cli/serve_http.hpp"

#include <fmt/format.h>

#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/status.hpp>
#include <boost/beast/http/string_body.hpp>
#include <iterator>
#include <limits>

#include "assets/asset_table.hpp"

namespace velmora::cli {
namespace {

namespace http = boost::beast::http;

std::string owned(boost::beast::string_view view) {
  return {view.data(), view.size()};
}

}  // namespace

struct RequestReader::Parser {
  http::request_parser<http::string_body> parser;
  bool headerRead = false;
  bool bodyWanted = false;
};

RequestReader::RequestReader(std::size_t maxHeaderBytes, std::size_t maxBodyBytes)
    : maxHeaderBytes_(maxHeaderBytes), maxBodyBytes_(maxBodyBytes) {
  next();
}

RequestReader::~RequestReader() = default;

RequestReader::Status RequestReader::add(std::string_view bytes) {
  unread_.append(bytes);
  return parse();
}

RequestReader::Status RequestReader::readBody() {
  parser_->bodyWanted = true;
  http::request_parser<http::string_body>& parser = parser_->parser;
  if (parser.content_length().value_or(0) > maxBodyBytes_) return Status::BodyTooLarge;
  parser.body_limit(maxBodyBytes_);  // for chunks, counted as they come
  parser.eager(true);
  return parse();
}

RequestReader::Status RequestReader::next() {
  parser_ = std::make_unique<Parser>();
  headerBytes_ = 0;
  scanned_ = 0;
  parser_->parser.header_limit(static_cast<std::uint32_t>(maxHeaderBytes_));
  // Until the checks have let the request through, a length it announces is not judged
  // (Beast counts an unset limit as exceeded by any length).
  parser_->parser.body_limit(std::numeric_limits<std::uint64_t>::max());
  request_ = {};
  return parse();
}

bool RequestReader::started() const {
  return headerBytes_ > 0 || !unread_.empty();
}

bool RequestReader::bodyLeftUnread() const {
  return parser_->headerRead && !parser_->parser.is_done();
}

bool RequestReader::keepAlive() const {
  return parser_->parser.get().keep_alive();
}

RequestReader::Status RequestReader::parse() {
  if (!parser_->headerRead) return parseHeader();
  if (!parser_->bodyWanted) return Status::HeaderRead;
  http::request_parser<http::string_body>& parser = parser_->parser;
  while (!parser.is_done()) {
    if (unread_.empty()) return Status::NeedMore;
    boost::system::error_code error;
    unread_.erase(0, parser.put(boost::asio::buffer(unread_), error));
    if (error == http::error::need_more) return Status::NeedMore;
    if (error == http::error::body_limit) return Status::BodyTooLarge;
    if (error) return Status::Malformed;
  }
  request_.body = std::move(parser.get().body());
  return Status::Complete;
}

// The request line goes to the parser as soon as it is whole, so that even a header too large
// is answered in the form its path takes; the header lines go only once the blank line after
// them has come. Until then their bytes are only kept: a header that comes slowly holds no more
// than its bytes, and the cap counts all of them.
RequestReader::Status RequestReader::parseHeader() {
  const bool lineRead = !request_.method.empty();
  const std::string_view end = lineRead ? "\r\n\r\n" : "\r\n";
  std::size_t found = lineRead && unread_.starts_with("\r\n")
                          ? 0
                          : unread_.find(end, scanned_ - std::min(scanned_, end.size() - 1));
  scanned_ = unread_.size();
  if (found == std::string::npos) {
    return headerBytes_ + unread_.size() >= maxHeaderBytes_ ? Status::HeaderTooLarge
                                                            : Status::NeedMore;
  }
  found += lineRead && found == 0 ? 2 : end.size();
  if (headerBytes_ + found > maxHeaderBytes_) return Status::HeaderTooLarge;

  http::request_parser<http::string_body>& parser = parser_->parser;
  boost::system::error_code error;
  const std::size_t used = parser.put(boost::asio::buffer(unread_.data(), found), error);
  unread_.erase(0, used);
  headerBytes_ += used;
  scanned_ = 0;
  // Given a whole line, or a whole header, the parser must take all of it.
  if ((error && error != http::error::need_more) || used != found) return Status::Malformed;
  if (!lineRead) {
    readRequestLine();
    return parseHeader();
  }
  if (!parser.is_header_done()) return Status::Malformed;
  parser_->headerRead = true;
  for (const auto& field : parser.get()) {
    request_.headers.emplace_back(owned(field.name_string()), owned(field.value()));
  }
  return Status::HeaderRead;
}

void RequestReader::readRequestLine() {
  const auto& message = parser_->parser.get();
  request_.method = owned(message.method_string());
  const std::string target = owned(message.target());
  request_.path = target.substr(0, target.find('?'));
}

std::string answerHead(const ServeAnswer& answer, bool keepAlive) {
  std::string head =
      fmt::format("HTTP/1.1 {} {}\r\n", answer.status,
                  owned(http::obsolete_reason(static_cast<http::status>(answer.status))));
  const auto line = [&head](std::string_view name, std::string_view value) {
    fmt::format_to(std::back_inserter(head), "{}: {}\r\n", name, value);
  };
  line("Content-Security-Policy", assets::kContentSecurityPolicy);
  line("X-Content-Type-Options", "nosniff");
  line("Referrer-Policy", "no-referrer");
  line("Cache-Control", "no-store");
  if (!answer.contentType.empty()) line("Content-Type", answer.contentType);
  for (const auto& [name, value] : answer.headers) line(name, value);
  if (answer.stream) {
    line("Transfer-Encoding", "chunked");
  } else {
    line("Content-Length", std::to_string(answer.body.size()));
  }
  line("Connection", keepAlive ? "keep-alive" : "close");
  head += "\r\n";
  return head;
}

std::string chunkOf(std::string_view text) {
  return fmt::format("{:x}\r\n{}\r\n", text.size(), text);
}

}  // namespace velmora::cli

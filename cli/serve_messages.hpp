#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/event_streams.hpp"

namespace velmora::cli {

// Header lines as sent, in order: name and value.
using HeaderList = std::vector<std::pair<std::string, std::string>>;

// One request as `serve` read it off its connection.
struct ServeRequest {
  std::string method;
  std::string path;  // the request target without its query
  HeaderList headers;
  std::string body;
};

// What `serve` answers. Every answer also carries the security headers, added as it is written.
struct ServeAnswer {
  int status = 200;
  std::string contentType;
  HeaderList headers;  // besides Content-Type and the security headers
  std::string body;
  // When set, the body is this stream's events, written as they come for as long as it is open.
  std::shared_ptr<EventStream> stream;
};

// The first value of the header with this name, in any case; nothing when there is none.
std::optional<std::string> headerValue(const HeaderList& headers, std::string_view name);

}  // namespace velmora::cli

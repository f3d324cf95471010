#pragma once

#include <optional>
#include <string>

namespace velmora::cli {

// What `serve` looks at before it lets a request through.
struct RequestFacts {
  std::string method;
  std::string path;
  std::optional<std::string> host;
  std::optional<std::string> origin;
  std::optional<std::string> token;  // X-Velmora-Token
};

struct Refusal {
  int status = 400;
  std::string message;  // a sentence for whoever sent the request
  std::string allow;    // for 405: the methods the path takes
};

// The server's own address and secret.
struct ServeIdentity {
  int port = 0;
  std::string token;
};

// The checks, in this order: the Host header (against DNS rebinding), a foreign Origin, the
// token on every /api request, then the method the path takes. Nothing when the request may
// go on; the body's size is capped separately, while it is read.
std::optional<Refusal> checkRequest(const RequestFacts& request, const ServeIdentity& identity);

// "127.0.0.1:<port>" and "http://127.0.0.1:<port>".
std::string serveHost(int port);
std::string serveOrigin(int port);

}  // namespace velmora::cli

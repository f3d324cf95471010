/*
 * Decides whether a request to the local server may go on. Host and Origin are compared with the
 * loopback address built from the port, then the token and the method are checked.
 */
#include "cli/serve_checks.hpp"

#include "cli/serve_token.hpp"

namespace velmora::cli {

std::string serveHost(int port) {
  return "127.0.0.1:" + std::to_string(port);
}

std::string serveOrigin(int port) {
  return "http://" + serveHost(port);
}

std::optional<Refusal> checkRequest(const RequestFacts& request, const ServeIdentity& identity) {
  if (request.host != serveHost(identity.port)) {
    return Refusal{
        421, "This server answers only requests addressed to " + serveHost(identity.port) + "."};
  }
  // A request with no Origin passes; only one naming a different origin is refused.
  if (request.origin && *request.origin != serveOrigin(identity.port)) {
    return Refusal{403, "Requests from other sites are not accepted."};
  }
  const bool command = request.path.starts_with("/api/command/");
  const bool events = request.path == "/api/events";
  // Every /api/ path needs the token first, so an unknown /api/ path without a token gets 401, not
  // 404.
  if (request.path.starts_with("/api/")) {
    if (!request.token || !tokensMatch(*request.token, identity.token)) {
      return Refusal{401,
                     "The access token is missing or wrong. Open the address velmora-cli serve "
                     "printed, with its #token part."};
    }
    if (!command && !events) return Refusal{404, "There is no such command or stream."};
  }
  if (command && request.method != "POST") {
    return Refusal{405, "Commands are sent with POST.", "POST"};
  }
  // Everything but commands, /api/events and the page's files included, takes only GET or HEAD.
  if (!command && request.method != "GET" && request.method != "HEAD") {
    return Refusal{405, "This address is only read, with GET.", "GET, HEAD"};
  }
  return std::nullopt;
}

}  // namespace velmora::cli

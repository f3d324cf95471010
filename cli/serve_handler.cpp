/*
 * Builds every answer the server sends. screen() turns the header checks into a refusal. answer()
 * routes a whole request to a command, the event stream or an embedded file. Refusals under /api/
 * are JSON with ok false; elsewhere they are plain text.
 */
#include "cli/serve_handler.hpp"

#include <cstdlib>
#include <sstream>

#include "app/events.hpp"
#include "assets/asset_table.hpp"
#include "base/json_depth.hpp"
#include "base/text.hpp"

namespace velmora::cli {
namespace {

constexpr const char* kJson = "application/json";
constexpr std::string_view kCommandPrefix = "/api/command/";

ServeAnswer jsonAnswer(int status, const Json& body) {
  return {.status = status, .contentType = kJson, .body = app::events::serialize(body)};
}

ServeAnswer failure(int status, const std::string& error) {
  return jsonAnswer(status, {{"ok", false}, {"error", error}});
}

// "150 MB", or "4 KB" for a cap below a megabyte.
std::string sizeText(std::size_t bytes) {
  // Integer division floors the size: 1536 bytes gives "1 KB", and 1,572,864 gives "1 MB".
  constexpr std::size_t kKilobyte = 1024;
  return bytes >= kKilobyte * kKilobyte ? std::to_string(bytes / kKilobyte / kKilobyte) + " MB"
                                        : std::to_string(bytes / kKilobyte) + " KB";
}

// A command's name: lower-case letters and underscores, at most 64.
bool isCommandName(std::string_view name) {
  // Checked before the table lookup, so a name such as "Send" or "a/b" gets the generic 404 and
  // never appears in the error text.
  return !name.empty() && name.size() <= 64 &&
         name.find_first_not_of("abcdefghijklmnopqrstuvwxyz_") == std::string_view::npos;
}

// Whether Accept-Encoding allows "br": listed, and not with a quality of zero.
bool acceptsBrotli(const ServeRequest& request) {
  std::stringstream codings(headerValue(request.headers, "Accept-Encoding").value_or(""));
  // Each comma-separated entry is trimmed and compared exactly, so "gzip, br;q=0.5" matches on its
  // second entry.
  for (std::string coding; std::getline(codings, coding, ',');) {
    const std::string_view entry = coding;
    const std::size_t parameters = entry.find(';');
    if (text::trim(entry.substr(0, parameters)) != "br") continue;
    if (parameters == std::string_view::npos) return true;
    const std::string_view quality = text::trim(entry.substr(parameters + 1));
    // The first "br" entry decides. A parameter other than q= allows it, while "q=0", "q=0.0" or a
    // quality strtod cannot read gives 0 and refuses it.
    return !quality.starts_with("q=") ||
           std::strtod(std::string(quality.substr(2)).c_str(), nullptr) > 0;
  }
  return false;
}

}  // namespace

ServeHandler::ServeHandler(EventStreams& streams, const app::CommandTable& commands,
                           ServeIdentity identity, ServeLimits limits)
    : streams_(streams), commands_(commands), identity_(std::move(identity)), limits_(limits) {}

std::optional<ServeAnswer> ServeHandler::screen(const ServeRequest& head) const {
  // A missing header stays an empty optional, so a missing Host is refused while a missing Origin
  // passes.
  const RequestFacts facts{head.method, head.path, headerValue(head.headers, "Host"),
                           headerValue(head.headers, "Origin"),
                           headerValue(head.headers, "X-Velmora-Token")};
  const std::optional<Refusal> refusal = checkRequest(facts, identity_);
  if (!refusal) return std::nullopt;
  return refusalAnswer(head.path, *refusal);
}

ServeAnswer ServeHandler::answer(const ServeRequest& request) const {
  // screen() has already refused any other /api/ path, so what remains is looked up as a file.
  if (request.path == "/api/events") return events();
  if (request.path.starts_with(kCommandPrefix)) return command(request);
  return file(request);
}

ServeAnswer ServeHandler::unreadable(int status, std::string_view path) const {
  const std::string message =
      status == 413 ? "The request is larger than " + sizeText(limits_.maxBodyBytes) + "."
      : status == 431
          ? "The request's header is larger than " + sizeText(limits_.maxHeaderBytes) + "."
          : "The request could not be read as HTTP.";
  return refusalAnswer(path, {status, message});
}

ServeAnswer ServeHandler::failed(std::string_view path) const {
  return refusalAnswer(path, {500, "The request could not be handled."});
}

ServeAnswer ServeHandler::command(const ServeRequest& request) const {
  const std::string name = request.path.substr(kCommandPrefix.size());
  if (!isCommandName(name)) return failure(404, "There is no such command or file.");
  if (!commands_.find(name)) return failure(404, "unknown command \"" + name + "\"");
  if (!headerValue(request.headers, "Content-Type").value_or("").starts_with(kJson)) {
    return failure(415, "send the arguments as application/json");
  }
  // An empty body means no arguments; any body that does not yield an object, such as an array,
  // gets 400.
  const Json arguments = request.body.empty() ? Json::object() : parseNestingAtMost(request.body);
  if (!arguments.is_object()) return failure(400, "the body is not a JSON object");
  const app::CommandResult result = commands_.dispatch(name, arguments);
  // A command that ran but failed still answers 200; only ok false and its error tell the page.
  return result.ok ? jsonAnswer(200, {{"ok", true}, {"data", result.data}})
                   : failure(200, result.error);
}

ServeAnswer ServeHandler::events() const {
  std::shared_ptr<EventStream> stream = streams_.open();
  // A null stream means open() gave no place for another page.
  if (!stream) return failure(503, "Too many pages are open on this server; close one and reload.");
  return {.contentType = "text/event-stream", .stream = std::move(stream)};
}

ServeAnswer ServeHandler::file(const ServeRequest& request) const {
  const std::optional<assets::EmbeddedAsset> asset = assets::findEmbeddedAsset(request.path);
  if (!asset) {
    return {.status = 404, .contentType = "text/plain; charset=utf-8", .body = "Not found.\n"};
  }
  ServeAnswer answer{.contentType = std::string(asset->contentType),
                     .headers = {{"Vary", "Accept-Encoding"}}};
  if (acceptsBrotli(request)) {
    answer.headers.emplace_back("Content-Encoding", "br");
    answer.body.assign(reinterpret_cast<const char*>(asset->compressed), asset->compressedSize);
  } else {
    answer.body = std::move(assets::findAsset(request.path)->bytes);
  }
  return answer;
}

bool takesBody(const ServeRequest& head) {
  // Matched on the prefix alone, so every /api/command/ path has its body read before command()
  // checks the name.
  return head.path.starts_with(kCommandPrefix);
}

ServeAnswer refusalAnswer(std::string_view path, const Refusal& refusal) {
  ServeAnswer answer = path.starts_with("/api/")
                           ? failure(refusal.status, refusal.message)
                           : ServeAnswer{.status = refusal.status,
                                         .contentType = "text/plain; charset=utf-8",
                                         .body = refusal.message + "\n"};
  // Set only for 405 refusals, whose Refusal carries the allowed methods.
  if (!refusal.allow.empty()) answer.headers.emplace_back("Allow", refusal.allow);
  return answer;
}

}  // namespace velmora::cli

#include "cli/serve_server.hpp"

#include <httplib.h>

#include <cstdlib>
#include <sstream>
#include <thread>

#include "app/events.hpp"
#include "assets/asset_table.hpp"
#include "base/error.hpp"
#include "base/text.hpp"

namespace velmora::cli {
namespace {

constexpr const char* kJson = "application/json";

// "150 MB", or "4 KB" for a cap below a megabyte.
std::string sizeText(std::size_t bytes) {
  constexpr std::size_t kKilobyte = 1024;
  return bytes >= kKilobyte * kKilobyte ? std::to_string(bytes / kKilobyte / kKilobyte) + " MB"
                                        : std::to_string(bytes / kKilobyte) + " KB";
}

std::optional<std::string> header(const httplib::Request& request, const char* name) {
  if (!request.has_header(name)) return std::nullopt;
  return request.get_header_value(name);
}

// httplib compresses every text reply with Brotli at its slowest setting, on each request,
// unless the reply comes from a sized content provider; over loopback that costs far more
// than it saves, and files are compressed already. `bytes` must outlive the reply.
void sendStatic(httplib::Response& response, std::string_view bytes, std::string contentType) {
  response.set_content_provider(
      bytes.size(), std::move(contentType),
      [bytes](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
        return sink.write(bytes.data() + offset, length);
      });
}

void sendAsIs(httplib::Response& response, std::string body, std::string contentType) {
  auto owned = std::make_shared<const std::string>(std::move(body));
  response.set_content_provider(
      owned->size(), std::move(contentType),
      [owned](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
        return sink.write(owned->data() + offset, length);
      });
}

void answer(httplib::Response& response, int status, const Json& body) {
  response.status = status;
  sendAsIs(response, app::events::serialize(body), kJson);
}

// Whether Accept-Encoding allows "br": listed, and not with a quality of zero.
bool acceptsBrotli(const httplib::Request& request) {
  std::stringstream codings(request.get_header_value("Accept-Encoding"));
  for (std::string coding; std::getline(codings, coding, ',');) {
    const std::string_view entry = coding;
    const std::size_t parameters = entry.find(';');
    if (text::trim(entry.substr(0, parameters)) != "br") continue;
    if (parameters == std::string_view::npos) return true;
    const std::string_view quality = text::trim(entry.substr(parameters + 1));
    return !quality.starts_with("q=") ||
           std::strtod(std::string(quality.substr(2)).c_str(), nullptr) > 0;
  }
  return false;
}

void refuse(const httplib::Request& request, httplib::Response& response, const Refusal& refusal) {
  response.status = refusal.status;
  if (!refusal.allow.empty()) response.set_header("Allow", refusal.allow);
  if (request.path.starts_with("/api/")) {
    answer(response, refusal.status, {{"ok", false}, {"error", refusal.message}});
  } else {
    sendAsIs(response, refusal.message + "\n", "text/plain; charset=utf-8");
  }
}

}  // namespace

ServeServer::ServeServer(app::EventFeed& feed, const app::CommandTable& commands, int port,
                         std::string token, ServeLimits limits)
    : ServeServer(feed, commands, {port, std::move(token)}, limits,
                  std::make_unique<httplib::Server>()) {
  const bool bound = port == 0 ? (identity_.port = server_->bind_to_any_port("127.0.0.1")) > 0
                               : server_->bind_to_port("127.0.0.1", port);
  if (!bound) {
    throw Error("Port " + std::to_string(port) +
                " on 127.0.0.1 is in use or cannot be opened; pick another with --port.");
  }
}

ServeServer::ServeServer(app::EventFeed& feed, const app::CommandTable& commands,
                         ServeIdentity identity, ServeLimits limits,
                         std::unique_ptr<httplib::Server> server)
    : commands_(commands),
      identity_(std::move(identity)),
      limits_(limits),
      streams_(feed, limits.maxStreams),
      server_(std::move(server)) {
  // Each open stream holds a thread; the others stay free for commands and files.
  server_->new_task_queue = [threads = limits_.maxStreams + 8] {
    return new httplib::ThreadPool(threads);
  };
  // Headers and body go out as separate writes; without this, Nagle's algorithm
  // holds each small file back for the peer's delayed acknowledgement.
  server_->set_tcp_nodelay(true);
  server_->set_payload_max_length(limits_.maxBodyBytes);
  server_->set_default_headers({{"Content-Security-Policy", assets::kContentSecurityPolicy},
                                {"X-Content-Type-Options", "nosniff"},
                                {"Referrer-Policy", "no-referrer"},
                                {"Cache-Control", "no-store"}});
  route();
}

ServeServer::~ServeServer() {
  stop();
}

std::string ServeServer::address() const {
  return serveOrigin(identity_.port) + "/#token=" + identity_.token;
}

void ServeServer::run() {
  {
    const std::lock_guard lock(runMutex_);
    if (stopRequested_) return;
    listening_ = true;
  }
  server_->listen_after_bind();
  const std::lock_guard lock(runMutex_);
  listening_ = false;
}

void ServeServer::stop() {
  {
    const std::lock_guard lock(runMutex_);
    stopRequested_ = true;
  }
  streams_.closeAll();
  // httplib ignores a stop that arrives before its accept loop has begun (a Ctrl-C right after
  // the address is printed), so wait for the loop to begin or for run() to give up.
  while (listening() && !server_->is_running()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  server_->stop();
}

bool ServeServer::listening() {
  const std::lock_guard lock(runMutex_);
  return listening_;
}

void ServeServer::route() {
  server_->set_pre_routing_handler(
      [this](const httplib::Request& request, httplib::Response& response) {
        const RequestFacts facts{request.method, request.path, header(request, "Host"),
                                 header(request, "Origin"), header(request, "X-Velmora-Token")};
        if (const std::optional<Refusal> refusal = checkRequest(facts, identity_)) {
          refuse(request, response, *refusal);
          return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
      });
  // The body cap is enforced while the body is read, after the checks above. Answers the
  // library makes itself get a sentence too.
  server_->set_error_handler([this](const httplib::Request& request, httplib::Response& response) {
    if (!response.body.empty()) return;
    const std::string message = response.status == 413 ? "The request is larger than " +
                                                             sizeText(limits_.maxBodyBytes) + "."
                                : response.status == 404 ? "There is no such command or file."
                                                         : "The request could not be handled.";
    refuse(request, response, {response.status, message});
  });
  server_->Post(R"(/api/command/([a-z_]{1,64}))",
                [this](const httplib::Request& request, httplib::Response& response) {
                  handleCommand(request, response);
                });
  server_->Get("/api/events", [this](const httplib::Request&, httplib::Response& response) {
    handleEvents(response);
  });
  server_->Get(R"(/.*)", [this](const httplib::Request& request, httplib::Response& response) {
    handleFile(request, response);
  });
}

void ServeServer::handleCommand(const httplib::Request& request, httplib::Response& response) {
  const std::string name = request.matches[1];
  if (!commands_.find(name)) {
    return answer(response, 404, {{"ok", false}, {"error", "unknown command \"" + name + "\""}});
  }
  if (!request.get_header_value("Content-Type").starts_with(kJson)) {
    return answer(response, 415,
                  {{"ok", false}, {"error", "send the arguments as application/json"}});
  }
  const Json arguments =
      request.body.empty() ? Json::object() : Json::parse(request.body, nullptr, false);
  if (!arguments.is_object()) {
    return answer(response, 400, {{"ok", false}, {"error", "the body is not a JSON object"}});
  }
  const app::CommandResult result = commands_.dispatch(name, arguments);
  answer(response, 200,
         result.ok ? Json{{"ok", true}, {"data", result.data}}
                   : Json{{"ok", false}, {"error", result.error}});
}

void ServeServer::handleEvents(httplib::Response& response) {
  const std::shared_ptr<EventStream> stream = streams_.open();
  if (!stream) {
    return answer(response, 503,
                  {{"ok", false},
                   {"error", "Too many pages are open on this server; close one and reload."}});
  }
  response.set_chunked_content_provider(
      "text/event-stream",
      [stream, keepAlive = limits_.keepAlive](std::size_t, httplib::DataSink& sink) {
        const std::optional<std::string> text = stream->next(keepAlive);
        if (!text) {
          sink.done();
          return true;
        }
        // A failed write means the reader has gone; returning false ends the connection.
        return sink.write(text->data(), text->size());
      },
      [this, stream](bool) { streams_.release(stream); });
}

void ServeServer::handleFile(const httplib::Request& request, httplib::Response& response) {
  const std::optional<assets::EmbeddedAsset> asset = assets::findEmbeddedAsset(request.path);
  if (!asset) {
    response.status = 404;
    sendStatic(response, "Not found.\n", "text/plain; charset=utf-8");
    return;
  }
  response.set_header("Vary", "Accept-Encoding");
  if (acceptsBrotli(request)) {
    response.set_header("Content-Encoding", "br");
    sendAsIs(response, {reinterpret_cast<const char*>(asset->compressed), asset->compressedSize},
             std::string(asset->contentType));
    return;
  }
  sendAsIs(response, std::move(assets::findAsset(request.path)->bytes),
           std::string(asset->contentType));
}

}  // namespace velmora::cli

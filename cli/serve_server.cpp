/*
 * Listens on loopback and runs every connection on one io_context. The constructor binds the port,
 * then builds the handler, then the ConnectionContext that each accepted ServeConnection is given.
 * run() starts the accept loop and blocks in io.run() until stop() stops the context. An accept
 * that fails for lack of descriptors first tries to free one through the registry, and otherwise
 * pauses briefly. Transport's destructor stops the context, joins the worker pool and closes the
 * remaining connections, in that order.
 */
#include "cli/serve_server.hpp"

#include <array>
#include <boost/asio/ip/address_v4.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/system/system_error.hpp>
#include <optional>

#include "base/error.hpp"
#include "cli/connection_registry.hpp"
#include "cli/serve_connection.hpp"
#include "cli/serve_handler.hpp"

namespace velmora::cli {
namespace {

namespace asio = boost::asio;

// Out of file descriptors with no connection to close: how long before accepting again.
constexpr std::chrono::milliseconds kAcceptPause{100};

// Counts both the per-process descriptor limit and the system-wide one as running out.
bool outOfDescriptors(const boost::system::error_code& error) {
  return error == asio::error::no_descriptors ||
         error == boost::system::errc::too_many_files_open_in_system;
}

}  // namespace

// The listening socket, the connections, the thread they run on and the pool commands run on.
struct ServeServer::Transport {
  explicit Transport(const ServeLimits& limits)
      : registry(limits.maxConnections), workers(limits.workerThreads) {}
  // Stops the connection thread's loop first, then waits for commands still running on the pool,
  // and closes the registry's connections last.
  ~Transport() {
    io.stop();
    workers.join();
    registry.closeAll();
  }

  // Returns the port bound.
  int bind(int port) {
    try {
      const asio::ip::tcp::endpoint endpoint(asio::ip::address_v4::loopback(),
                                             static_cast<unsigned short>(port));
      acceptor.open(endpoint.protocol());
      acceptor.set_option(asio::socket_base::reuse_address(true));
      acceptor.bind(endpoint);
      acceptor.listen(asio::socket_base::max_listen_connections);
      return acceptor.local_endpoint().port();
    } catch (const boost::system::system_error&) {
      // A failure in open, set_option, bind or listen is reported as this one message.
      throw Error("Port " + std::to_string(port) +
                  " on 127.0.0.1 is in use or cannot be opened; pick another with --port.");
    }
  }

  void accept() {
    acceptor.async_accept(
        [this](const boost::system::error_code& error, asio::ip::tcp::socket socket) {
          // Closing the acceptor cancels the pending accept with operation_aborted, and the loop
          // ends there without being armed again.
          if (error == asio::error::operation_aborted) return;
          // If closing one connection frees a descriptor, the loop carries on below at once. Only
          // when none can be closed does it wait kAcceptPause (100 ms) before retrying, so it does
          // not spin on the same error.
          if (outOfDescriptors(error) && !registry.closeOne()) {
            acceptPause.expires_after(kAcceptPause);
            acceptPause.async_wait([this](const boost::system::error_code& waited) {
              if (!waited) accept();
            });
            return;
          }
          // Refused when every open connection is busy: the socket closes as it goes out of scope.
          if (!error && registry.makeRoom()) {
            std::make_shared<ServeConnection>(*context, std::move(socket))->start();
          }
          // Armed again after a success and after any other error alike, so one failed accept does
          // not stop the listener.
          accept();
        });
  }

  asio::io_context io;
  asio::ip::tcp::acceptor acceptor{io};
  asio::steady_timer acceptPause{io};
  ConnectionRegistry registry;
  std::array<char, 64 * 1024> readBuffer{};
  std::optional<ConnectionContext> context;
  asio::thread_pool workers;
};

ServeServer::ServeServer(app::EventFeed& feed, const app::CommandTable& commands, int port,
                         std::string token, ServeLimits limits)
    : identity_{port, std::move(token)},
      limits_(limits),
      streams_(feed, limits.maxStreams),
      transport_(std::make_unique<Transport>(limits_)) {
  // The bound port replaces the requested one, which matters when 0 was asked for. The handler is
  // made after this, so it is built with the real port.
  identity_.port = transport_->bind(port);
  handler_ = std::make_unique<ServeHandler>(streams_, commands, identity_, limits_);
  // Emplaced last because it refers to the handler and the Transport's members. accept()
  // dereferences it, so accepting may only start after construction.
  transport_->context.emplace(ConnectionContext{transport_->io, transport_->workers, *handler_,
                                                streams_, transport_->registry, limits_,
                                                transport_->readBuffer});
}

ServeServer::~ServeServer() {
  stop();
}

std::string ServeServer::address() const {
  return serveOrigin(identity_.port) + "/#token=" + identity_.token;
}

void ServeServer::run() {
  transport_->accept();
  // Blocks the calling thread until stop() stops the context; if stop() already ran, the stopped
  // context makes this return at once.
  transport_->io.run();
  // Stopped: no connection stays open and no new one is taken.
  boost::system::error_code ignored;
  // The error is ignored, since the server is ending either way.
  transport_->acceptor.close(ignored);
  transport_->registry.closeAll();
}

void ServeServer::stop() {
  // Ending the streams first lets their event bodies finish; io.stop() then makes run() return,
  // from any thread.
  streams_.closeAll();
  transport_->io.stop();
}

}  // namespace velmora::cli

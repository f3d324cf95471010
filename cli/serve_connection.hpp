#pragma once

#include <array>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "cli/connection_registry.hpp"
#include "cli/event_streams.hpp"
#include "cli/serve_flow.hpp"
#include "cli/serve_handler.hpp"
#include "cli/serve_limits.hpp"

namespace velmora::cli {

// What every connection of one server shares.
struct ConnectionContext {
  boost::asio::io_context& io;  // its one thread does all the reading and writing
  boost::asio::thread_pool& workers;
  const ServeHandler& handler;
  EventStreams& streams;
  ConnectionRegistry& registry;
  const ServeLimits& limits;
  // Every connection reads into this on the io thread, so one that waits holds no buffer.
  std::array<char, 64 * 1024>& readBuffer;
};

// One client's connection, on the io thread: reads as its RequestFlow asks, under a deadline
// for each phase, has the worker pool run what needs running, writes the answers and event
// streams, and closes when the client goes, a deadline passes or the server needs the room.
class ServeConnection : public std::enable_shared_from_this<ServeConnection> {
 public:
  ServeConnection(ConnectionContext& context, boost::asio::ip::tcp::socket socket);
  void start();
  // Ends the connection at once; it goes away once nothing waits on it any more.
  void close();

 private:
  void apply(FlowStep step);
  void read(ReadPhase phase);
  void readSome();
  void run(FlowStep step);
  void respond(ServeAnswer answer, bool headOnly, bool close);
  void afterAnswer(bool close);
  template <class Buffers, class Then>
  void write(const Buffers& buffers, Then then);

  void startStream();
  void pumpStream(bool keepAliveDue);
  void waitForStream();
  void streamChanged();

  // Closes after the client has had time to read the answer, discarding what it still sends:
  // a close with unread bytes resets the connection, which may lose the answer.
  void linger();
  void discard();

  void arm(std::chrono::milliseconds limit);
  void disarm();
  void enter(ConnectionRegistry::Phase phase);

  ConnectionContext& context_;
  boost::asio::ip::tcp::socket socket_;
  boost::asio::steady_timer deadline_;
  boost::asio::steady_timer keepAlive_;
  RequestFlow flow_;
  ConnectionRegistry::Id id_ = 0;
  std::optional<ReadPhase> reading_;  // what the running read waits for
  std::string head_;
  std::string body_;
  std::shared_ptr<EventStream> stream_;
  bool writing_ = false;
  bool closed_ = false;
};

}  // namespace velmora::cli

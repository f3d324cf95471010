#include "cli/serve_connection.hpp"

#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <utility>

#include "cli/serve_http.hpp"

namespace velmora::cli {
namespace {

namespace asio = boost::asio;
using Phase = ConnectionRegistry::Phase;

// How long a refused client may go on sending before the connection closes under it.
constexpr std::chrono::milliseconds kLinger{1000};

}  // namespace

ServeConnection::ServeConnection(ConnectionContext& context, asio::ip::tcp::socket socket)
    : context_(context),
      socket_(std::move(socket)),
      deadline_(context.io),
      keepAlive_(context.io),
      flow_(context.handler, context.limits) {}

void ServeConnection::start() {
  boost::system::error_code ignored;
  // Heads, bodies and events go out as separate writes; without this, Nagle's algorithm holds
  // each small one back for the peer's delayed acknowledgement.
  socket_.set_option(asio::ip::tcp::no_delay(true), ignored);
  // Reads happen only once the socket is readable, and must not block when it is not.
  socket_.non_blocking(true, ignored);
  id_ = context_.registry.add([weak = weak_from_this()] {
    if (const auto self = weak.lock()) self->close();
  });
  read(ReadPhase::Idle);
}

void ServeConnection::close() {
  if (closed_) return;
  closed_ = true;
  context_.registry.remove(id_);
  boost::system::error_code ignored;
  socket_.close(ignored);
  deadline_.cancel();
  keepAlive_.cancel();
  if (stream_) {
    stream_->onChange(nullptr);
    context_.streams.release(stream_);
    stream_.reset();
  }
}

void ServeConnection::apply(FlowStep step) {
  switch (step.kind) {
    case FlowStep::Kind::Read:
      return read(step.phase);
    case FlowStep::Kind::Continue:
      enter(Phase::Busy);
      return write(asio::buffer(kContinue), [this] { read(ReadPhase::Body); });
    case FlowStep::Kind::Answer:
      return respond(std::move(step.answer), false, step.close);
    case FlowStep::Kind::Run:
      return run(std::move(step));
  }
}

void ServeConnection::read(ReadPhase phase) {
  enter(phase == ReadPhase::Idle     ? Phase::Idle
        : phase == ReadPhase::Header ? Phase::ReadingHeader
                                     : Phase::Busy);
  // The header's deadline counts from its first byte; a body's from the last bytes that came.
  if (phase != reading_ || phase == ReadPhase::Body) {
    arm(phase == ReadPhase::Idle ? context_.limits.idleLimit : context_.limits.headerDeadline);
  }
  reading_ = phase;
  socket_.async_wait(asio::ip::tcp::socket::wait_read,
                     [self = shared_from_this()](const boost::system::error_code& error) {
                       if (error) return self->close();
                       self->readSome();
                     });
}

void ServeConnection::readSome() {
  boost::system::error_code error;
  const std::size_t count = socket_.read_some(asio::buffer(context_.readBuffer), error);
  if (error == asio::error::would_block) return read(*reading_);
  if (error) return close();  // the client went, or the connection broke
  apply(flow_.add({context_.readBuffer.data(), count}));
}

void ServeConnection::run(FlowStep step) {
  enter(Phase::Busy);
  reading_.reset();
  disarm();  // a command may take as long as it takes
  asio::post(context_.workers, [self = shared_from_this(), request = std::move(step.request),
                                headOnly = step.headOnly, close = step.close]() mutable {
    ServeAnswer answer;
    try {
      answer = self->context_.handler.answer(request);
    } catch (...) {
      answer = self->context_.handler.failed(request.path);
    }
    asio::post(self->context_.io, [self, answer = std::move(answer), headOnly, close]() mutable {
      self->respond(std::move(answer), headOnly, close);
    });
  });
}

void ServeConnection::respond(ServeAnswer answer, bool headOnly, bool close) {
  // A stream nobody will read gives its place back at once.
  if (answer.stream && (closed_ || headOnly)) context_.streams.release(answer.stream);
  if (closed_) return;
  enter(Phase::Busy);
  reading_.reset();
  const bool streaming = answer.stream && !headOnly;
  head_ = answerHead(answer, !close && !streaming);
  body_ = headOnly ? std::string() : std::move(answer.body);
  if (streaming) stream_ = std::move(answer.stream);
  write(std::array{asio::buffer(head_), asio::buffer(body_)}, [this, close] {
    if (stream_) return startStream();
    afterAnswer(close);
  });
}

void ServeConnection::afterAnswer(bool close) {
  head_.clear();
  body_ = std::string();  // a large answer's memory goes back now, not at the next one
  if (close) return linger();
  apply(flow_.next());
}

template <class Buffers, class Then>
void ServeConnection::write(const Buffers& buffers, Then then) {
  writing_ = true;
  arm(context_.limits.writeDeadline);
  asio::async_write(
      socket_, buffers,
      [self = shared_from_this(), then](const boost::system::error_code& error, std::size_t) {
        self->writing_ = false;
        if (error || self->closed_) return self->close();
        self->disarm();
        then();
      });
}

void ServeConnection::startStream() {
  stream_->onChange([weak = weak_from_this(), &io = context_.io] {
    asio::post(io, [weak] {
      if (const auto self = weak.lock()) self->streamChanged();
    });
  });
  // The page sends nothing more on this connection: anything readable is its end.
  socket_.async_wait(
      asio::ip::tcp::socket::wait_read,
      [self = shared_from_this()](const boost::system::error_code&) { self->close(); });
  pumpStream(false);
}

void ServeConnection::pumpStream(bool keepAliveDue) {
  if (closed_) return;
  const std::optional<std::string> text = stream_->take(keepAliveDue);
  if (!text) {
    // Ended by the server (it is stopping): the last chunk, then the connection goes.
    return write(asio::buffer(kLastChunk), [this] { close(); });
  }
  if (text->empty()) return waitForStream();
  head_ = chunkOf(*text);
  write(asio::buffer(head_), [this] { pumpStream(false); });
}

void ServeConnection::waitForStream() {
  keepAlive_.expires_after(context_.limits.keepAlive);
  keepAlive_.async_wait([self = shared_from_this()](const boost::system::error_code& error) {
    self->pumpStream(error != asio::error::operation_aborted);
  });
}

void ServeConnection::streamChanged() {
  if (!closed_ && !writing_) keepAlive_.cancel();
}

void ServeConnection::linger() {
  enter(Phase::Idle);
  boost::system::error_code ignored;
  socket_.shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
  arm(kLinger);
  discard();
}

void ServeConnection::discard() {
  socket_.async_wait(asio::ip::tcp::socket::wait_read,
                     [self = shared_from_this()](const boost::system::error_code& error) {
                       if (error) return self->close();
                       boost::system::error_code readError;
                       self->socket_.read_some(asio::buffer(self->context_.readBuffer), readError);
                       if (readError && readError != asio::error::would_block) {
                         return self->close();
                       }
                       self->discard();
                     });
}

void ServeConnection::arm(std::chrono::milliseconds limit) {
  deadline_.expires_after(limit);
  deadline_.async_wait([self = shared_from_this()](const boost::system::error_code& error) {
    // A deadline moved after this wait had already ended leaves the connection open.
    if (!error && self->deadline_.expiry() <= std::chrono::steady_clock::now()) self->close();
  });
}

void ServeConnection::disarm() {
  // Never, rather than cancelled: a wait that has ended already then finds nothing passed.
  deadline_.expires_at(std::chrono::steady_clock::time_point::max());
}

void ServeConnection::enter(Phase phase) {
  context_.registry.setPhase(id_, phase);
}

}  // namespace velmora::cli

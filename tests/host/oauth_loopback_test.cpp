/*
 * Tests drive PendingOAuthListener over real loopback TCP. start() opens a listening socket and
 * returns its port, and wait(state, timeout) blocks until a callback carrying that state arrives,
 * then returns the code or throws. Client plays the browser, and waitInBackground runs the wait on
 * another thread so the test thread can connect while it blocks. The tests cover query decoding,
 * forged or unrelated requests that are answered without ending the wait, deadlines, the order of
 * start and wait calls, and a lock poisoned by a throw inside withSlot, which is reached through
 * the test access class.
 */
#include "host/oauth_loopback.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <limits>
#include <stdexcept>
#include <thread>

namespace velmora::host {

// Reaches withSlot, which runs a callback on the listener's optional socket slot while holding the
// listener's lock.
class PendingOAuthListenerTestAccess {
 public:
  // Fails while holding the listener's lock, as a crashing thread would.
  static void failWhileLocked(PendingOAuthListener& listener) {
    try {
      // The exception escapes the callback while the lock is held;
      // APoisonedLockRefusesBothOperations relies on this, and catching it here lets that test go
      // on.
      listener.withSlot([](std::optional<UniqueFd>&) { throw std::runtime_error("boom"); });
    } catch (const std::runtime_error&) {
    }
  }
  // True once a running wait has taken the socket out of the slot.
  static bool slotEmpty(PendingOAuthListener& listener) {
    bool empty = false;
    // The slot is read under the same lock the wait uses, so
    // StartDuringAWaitFillsTheSlotWhileTheWaitKeepsItsSocket polls a consistent state.
    listener.withSlot([&](std::optional<UniqueFd>& slot) { empty = !slot.has_value(); });
    return empty;
  }
};

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A browser stand-in: one TCP connection to the listener.
class Client {
 public:
  // A failed connect is recorded rather than thrown, so portAcceptsConnections can treat a refused
  // connection as a closed port.
  explicit Client(std::uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ =
        ::connect(fd_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    // A ten-second receive timeout bounds readAll, so a listener that never closes fails the test
    // instead of hanging; the tests expect the listener to drop silent clients sooner than this,
    // after five seconds.
    timeval timeout{10, 0};
    ::setsockopt(fd_.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  }
  bool connected() const { return connected_; }
  void send(const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
      // MSG_NOSIGNAL turns a write to a closed connection into an error return rather than a
      // SIGPIPE that would end the test process.
      const ssize_t n = ::send(fd_.get(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return;  // the listener may close early; that is its right
      sent += static_cast<std::size_t>(n);
    }
  }
  // Everything the listener sends until it closes the connection.
  std::string readAll() {
    std::string out;
    char buffer[4096];
    while (true) {
      const ssize_t n = ::recv(fd_.get(), buffer, sizeof buffer, 0);
      // Zero means an orderly close, and a negative result means an error or the receive timeout;
      // both return what has arrived so far, so a reset shows up as a short or empty string.
      if (n <= 0) return out;
      out.append(buffer, static_cast<std::size_t>(n));
    }
  }

 private:
  UniqueFd fd_;
  bool connected_ = false;
};

// Once the listener has closed its socket, a loopback connect to that port is refused, so this
// returns false.
bool portAcceptsConnections(std::uint16_t port) {
  return Client(port).connected();
}

// A minimal request: request line, Host and User-Agent headers, and the blank line that ends the
// headers.
std::string get(const std::string& target) {
  return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: test\r\n\r\n";
}

// The command's result: the code, or the error text.
std::string waitText(PendingOAuthListener& listener, const std::string& state,
                     std::uint64_t timeoutSeconds) {
  try {
    // The prefixes let one EXPECT_EQ compare both kinds of result, for example "code:real" against
    // "error:TimedOut".
    return "code:" + listener.wait(state, timeoutSeconds);
  } catch (const std::exception& error) {
    return std::string("error:") + error.what();
  }
}

std::future<std::string> waitInBackground(PendingOAuthListener& listener, std::string state,
                                          std::uint64_t timeoutSeconds) {
  // The listener is captured by reference and the state by value; each test declares the listener
  // before the future and calls get(), so the listener outlives the wait.
  return std::async(std::launch::async, [&listener, state, timeoutSeconds] {
    return waitText(listener, state, timeoutSeconds);
  });
}

TEST(OAuthLoopback, StartListensOnLoopbackAtASystemPort) {
  PendingOAuthListener listener;
  // The returned port is nonzero and accepts connections at once, before any wait has begun.
  const std::uint16_t port = listener.start();
  EXPECT_GT(port, 0);
  EXPECT_TRUE(portAcceptsConnections(port));
}

TEST(OAuthLoopback, ZeroTimeoutEndsAtOnceAndClosesTheSocket) {
  PendingOAuthListener listener;
  const std::uint16_t port = listener.start();
  // With a zero timeout the deadline has already passed, so the wait reports TimedOut; it still
  // releases the socket, which the next line checks.
  EXPECT_EQ(waitText(listener, "s", 0), "error:TimedOut");
  EXPECT_FALSE(portAcceptsConnections(port));
}

TEST(OAuthLoopback, CodeIsDecodedAndTheSuccessPageSent) {
  PendingOAuthListener listener;
  const std::uint16_t port = listener.start();
  auto result = waitInBackground(listener, "s", 30);
  Client browser(port);
  // Decoding turns %2F into '/' and '+' into a space, so "4%2F0Ab+c" becomes "4/0Ab c".
  browser.send(get("/callback?code=4%2F0Ab+c&state=s"));
  EXPECT_EQ(browser.readAll(), oauth::pageReply(true));
  EXPECT_EQ(result.get(), "code:4/0Ab c");
  // After a sign-in completes, the listening socket is closed.
  EXPECT_FALSE(portAcceptsConnections(port));
}

// A callback with the right state but carrying an error, or no code at all, is final: the browser
// gets the failure page and the wait ends with that error.
TEST(OAuthLoopback, CallbackOutcomes) {
  const struct {
    std::string target;
    std::string result;
  } cases[] = {
      {"/callback?error=access_denied&state=s", "error:ProviderReportedError(\"access_denied\")"},
      {"/callback?state=s", "error:MalformedRequest"},
  };
  for (const auto& c : cases) {
    PendingOAuthListener listener;
    const std::uint16_t port = listener.start();
    auto result = waitInBackground(listener, "s", 30);
    Client browser(port);
    browser.send(get(c.target));
    EXPECT_EQ(browser.readAll(), oauth::pageReply(false)) << c.target;
    EXPECT_EQ(result.get(), c.result) << c.target;
  }
}

// Any local page can send the listener a request: only a callback with this sign-in's state
// decides anything, the others are answered and the wait goes on.
TEST(OAuthLoopback, ForgedCallbacksAreAnsweredAndTheRealOneCompletesTheSignIn) {
  // The first three lack the waited-for state, so they get the failure page without ending the
  // wait. The last two have the state but not the exact path "/callback" (no prefix match, no
  // trailing slash), so they get not-found.
  const struct {
    std::string target;
    std::string reply;
  } forged[] = {
      {"/callback?state=WRONG&code=x", oauth::pageReply(false)},
      {"/callback?error=access_denied", oauth::pageReply(false)},
      {"/callback", oauth::pageReply(false)},
      {"/callbackEVIL/x?code=x&state=s", oauth::notFoundReply()},
      {"/callback/?code=x&state=s", oauth::notFoundReply()},
  };
  PendingOAuthListener listener;
  const std::uint16_t port = listener.start();
  auto result = waitInBackground(listener, "s", 30);
  // Each forged request uses its own connection, which is answered and closed before the real
  // redirect is sent.
  for (const auto& f : forged) {
    Client page(port);
    page.send(get(f.target));
    EXPECT_EQ(page.readAll(), f.reply) << f.target;
  }
  Client browser(port);
  browser.send(get("/callback?code=real&state=s"));
  EXPECT_EQ(browser.readAll(), oauth::pageReply(true));
  EXPECT_EQ(result.get(), "code:real");
}

// What a real browser may do around the redirect: a forged callback from another page, a
// speculative connection that never speaks, and the redirect itself in two TCP segments.
TEST(OAuthLoopback, TheSignInCompletesAmongForgedSilentAndSplitRequests) {
  PendingOAuthListener listener;
  const std::uint16_t port = listener.start();
  const auto started = Clock::now();
  auto result = waitInBackground(listener, "s", 30);
  // This connection opens first and never speaks; the listener must serve the others while it is
  // still pending.
  Client silent(port);
  ASSERT_TRUE(silent.connected());
  Client forged(port);
  forged.send(get("/callback?state=WRONG&code=x"));
  Client browser(port);
  const std::string redirect = get("/callback?code=split&state=s");
  // Only the first 20 bytes go out, then a pause, so the request line arrives in two reads and has
  // to be put back together.
  browser.send(redirect.substr(0, 20));
  std::this_thread::sleep_for(200ms);
  browser.send(redirect.substr(20));
  EXPECT_EQ(browser.readAll(), oauth::pageReply(true));
  EXPECT_EQ(result.get(), "code:split");
  // The forged request arrived before the real one, yet it was still answered rather than dropped.
  EXPECT_EQ(forged.readAll(), oauth::pageReply(false));
  // Not held up by the silent connection's five seconds.
  EXPECT_LT(Clock::now() - started, 4s);
}

TEST(OAuthLoopback, ALongRedirectIsReadWholeAndAnsweredWithoutAReset) {
  PendingOAuthListener listener;
  const std::uint16_t port = listener.start();
  auto result = waitInBackground(listener, "s", 30);
  Client browser(port);
  // The scope parameter pushes the request past 64 KiB; the complete reply arriving shows the
  // request was read to its end before the connection closed, since closing over unread data can
  // reset it.
  browser.send(get("/callback?code=c&state=s&scope=" + std::string(64 * 1024, 'x')));
  EXPECT_EQ(browser.readAll(), oauth::pageReply(true));
  EXPECT_EQ(result.get(), "code:c");
}

TEST(OAuthLoopback, OtherPathsGetNotFoundAndTheWaitGoesOn) {
  PendingOAuthListener listener;
  const std::uint16_t port = listener.start();
  auto result = waitInBackground(listener, "s", 30);
  Client icon(port);
  icon.send(get("/favicon.ico"));
  // Not-found replies leave the wait running, as the callback below shows.
  EXPECT_EQ(icon.readAll(), oauth::notFoundReply());
  Client browser(port);
  browser.send(get("/callback?code=c&state=s"));
  EXPECT_EQ(result.get(), "code:c");
}

TEST(OAuthLoopback, UnusableRequestsAreClosedWithoutReplyAndTheWaitGoesOn) {
  // One MiB without any line end.
  const std::string huge(1 << 20, 'A');
  const std::string requests[] = {
      "POST /callback?code=x&state=s HTTP/1.1\r\nContent-Length: 0\r\n\r\n",
      "",             // connects and closes: no request line
      "\r\n\r\n",     // an empty line
      huge,           // a megabyte without a line end
      "GET\r\n\r\n",  // no target
  };
  PendingOAuthListener listener;
  const std::uint16_t port = listener.start();
  auto result = waitInBackground(listener, "s", 30);
  for (const std::string& request : requests) {
    Client client(port);
    client.send(request);
    // The empty case only connects and closes, leaving nothing to read.
    if (request.empty()) continue;
    // No bytes come back for an unusable request, and the wait survives all five, as the final
    // callback shows.
    EXPECT_EQ(client.readAll(), "") << request.substr(0, 40);
  }
  Client browser(port);
  browser.send(get("/callback?code=c&state=s"));
  EXPECT_EQ(browser.readAll(), oauth::pageReply(true));
  EXPECT_EQ(result.get(), "code:c");
}

TEST(OAuthLoopback, AHugeHeaderAfterTheRequestLineIsCutAndTheCallbackServed) {
  PendingOAuthListener listener;
  const std::uint16_t port = listener.start();
  auto result = waitInBackground(listener, "s", 30);
  Client browser(port);
  // A complete request line followed by a 100000-byte header; the callback is decided without the
  // whole header being needed.
  browser.send("GET /callback?code=c&state=s HTTP/1.1\r\nCookie: " + std::string(100000, 'x') +
               "\r\n\r\n");
  EXPECT_EQ(result.get(), "code:c");
}

TEST(OAuthLoopback, CallbackArrivingBeforeTheWaitStartsIsServed) {
  PendingOAuthListener listener;
  const std::uint16_t port = listener.start();
  // The connection waits in the listening socket's backlog until wait() accepts it.
  Client browser(port);
  browser.send(get("/callback?code=early&state=s"));
  // Run on this thread, because the request has already been sent.
  EXPECT_EQ(waitText(listener, "s", 30), "code:early");
  EXPECT_EQ(browser.readAll(), oauth::pageReply(true));
}

TEST(OAuthLoopback, WaitWithoutStartFailsAndSoDoesASecondWait) {
  PendingOAuthListener listener;
  // With no socket in the slot the wait fails at once, whatever the timeout.
  EXPECT_EQ(waitText(listener, "s", 1), "error:no sign-in is in progress");
  listener.start();
  EXPECT_EQ(waitText(listener, "s", 0), "error:TimedOut");
  // The earlier wait took the socket out of the slot and released it, so the slot is empty again.
  EXPECT_EQ(waitText(listener, "s", 1), "error:no sign-in is in progress");
}

TEST(OAuthLoopback, SecondStartReplacesAndClosesTheFirst) {
  PendingOAuthListener listener;
  const std::uint16_t first = listener.start();
  // Each start opens a new socket; the second replaces the first, whose port then refuses
  // connections.
  const std::uint16_t second = listener.start();
  EXPECT_NE(first, second);
  EXPECT_FALSE(portAcceptsConnections(first));
  auto result = waitInBackground(listener, "s", 30);
  Client browser(second);
  browser.send(get("/callback?code=second&state=s"));
  EXPECT_EQ(result.get(), "code:second");
}

TEST(OAuthLoopback, StartDuringAWaitFillsTheSlotWhileTheWaitKeepsItsSocket) {
  PendingOAuthListener listener;
  const std::uint16_t first = listener.start();
  auto running = waitInBackground(listener, "s", 30);
  while (!PendingOAuthListenerTestAccess::slotEmpty(listener)) std::this_thread::sleep_for(5ms);
  const std::uint16_t second = listener.start();
  Client firstBrowser(first);
  firstBrowser.send(get("/callback?code=one&state=s"));
  // The running wait still serves its own socket on the first port.
  EXPECT_EQ(running.get(), "code:one");
  // This wait takes the socket that the second start put in the slot.
  auto next = waitInBackground(listener, "s", 30);
  Client secondBrowser(second);
  secondBrowser.send(get("/callback?code=two&state=s"));
  EXPECT_EQ(next.get(), "code:two");
}

TEST(OAuthLoopback, DeadlineIsKeptWhileAClientHoldsAConnectionOpen) {
  PendingOAuthListener listener;
  const std::uint16_t port = listener.start();
  const auto started = Clock::now();
  // A one-second timeout with a silent connection checks that the deadline cuts through a pending
  // read.
  auto result = waitInBackground(listener, "s", 1);
  Client silent(port);  // connects and sends nothing
  ASSERT_TRUE(silent.connected());
  EXPECT_EQ(result.get(), "error:TimedOut");
  // Ended by the one-second deadline, not by the connection's five-second read timeout.
  EXPECT_LT(Clock::now() - started, 4s);
}

TEST(OAuthLoopback, SilentClientIsDroppedAfterFiveSecondsAndTheWaitGoesOn) {
  PendingOAuthListener listener;
  const std::uint16_t port = listener.start();
  auto result = waitInBackground(listener, "s", 20);
  Client silent(port);
  ASSERT_TRUE(silent.connected());
  // The listener closes the silent connection without a reply; the client's ten-second timeout
  // bounds this read.
  EXPECT_EQ(silent.readAll(), "");  // dropped without a reply after the read timeout
  Client browser(port);
  browser.send(get("/callback?code=late&state=s"));
  EXPECT_EQ(result.get(), "code:late");
}

TEST(OAuthLoopback, TimeoutTooLargeForADeadlineFailsTheWaitAndReleasesTheSocket) {
  PendingOAuthListener listener;
  const std::uint16_t port = listener.start();
  // The largest timeout cannot be turned into a deadline, so the wait fails with a message of its
  // own and still closes the socket.
  const std::string text = waitText(listener, "s", std::numeric_limits<std::uint64_t>::max());
  EXPECT_TRUE(text.starts_with("error:the sign-in wait failed: ")) << text;
  EXPECT_FALSE(portAcceptsConnections(port));
}

TEST(OAuthLoopback, AFailingListeningSocketEndsTheWaitWithIo) {
  // acceptOAuthCallback is called directly here, with a deadline five seconds ahead.
  const auto deadline = Clock::now() + 5s;
  // Not a socket at all.
  int pipeEnds[2];
  // The pipe's read end serves as a descriptor that is not a socket; the write end is closed.
  ASSERT_EQ(::pipe(pipeEnds), 0);
  ::close(pipeEnds[1]);
  // Failures come back as an Io LoopbackError whose text is the system message followed by the
  // errno value.
  EXPECT_EQ(acceptOAuthCallback(UniqueFd(pipeEnds[0]), "s", deadline),
            oauth::Outcome(oauth::LoopbackError{oauth::LoopbackError::Kind::Io,
                                                "Socket operation on non-socket (os error 88)"}));
  // A descriptor that is not open: switching to non-blocking mode fails.
  EXPECT_EQ(acceptOAuthCallback(UniqueFd(), "s", deadline),
            oauth::Outcome(oauth::LoopbackError{oauth::LoopbackError::Kind::Io,
                                                "Bad file descriptor (os error 9)"}));
  // describe() renders the kind followed by the quoted message in parentheses.
  EXPECT_EQ(
      oauth::LoopbackError({oauth::LoopbackError::Kind::Io, "Bad file descriptor (os error 9)"})
          .describe(),
      "Io(\"Bad file descriptor (os error 9)\")");
}

TEST(OAuthLoopback, APoisonedLockRefusesBothOperations) {
  PendingOAuthListener listener;
  listener.start();
  PendingOAuthListenerTestAccess::failWhileLocked(listener);
  // Once the lock is poisoned, the wait reports that rather than TimedOut, even with a zero
  // timeout.
  EXPECT_EQ(waitText(listener, "s", 0), "error:listener lock poisoned");
  try {
    listener.start();
    ADD_FAILURE() << "start succeeded on a poisoned lock";
  } catch (const std::exception& error) {
    EXPECT_STREQ(error.what(), "listener lock poisoned");
  }
}

}  // namespace
}  // namespace velmora::host

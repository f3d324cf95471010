/*
 * Runs ServeServer on a free port over a real app shell and drives it with the httplib client and
 * with RawClient. It covers the checks each request passes (token, Host, Origin, method, size
 * caps), command replies, embedded files sent as stored Brotli, the event stream and its
 * resumption, and stopping. It also checks that slow, idle and flooding connections do not stall
 * the server. SetUp starts a server on its own thread and TearDown stops it, so a test that stops
 * the server must start it again before it ends.
 */
#include "cli/serve_server.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <thread>

#include "app/app_commands.hpp"
#include "app/event_feed.hpp"
#include "assets/asset_table.hpp"
#include "tests/app/shell_fixture.hpp"
#include "tests/cli/raw_client.hpp"

namespace velmora::testing {
namespace {

using namespace std::chrono_literals;

// The token the allowed requests carry: 64 characters, so a shorter or different one is refused.
const std::string kToken(64, 'a');
// Small limits so the tests can reach them: a 4 KB body cap, a single event stream and a 200 ms
// keep-alive.
const cli::ServeLimits kTestLimits{
    .maxBodyBytes = 4096, .maxStreams = 1, .keepAlive = std::chrono::milliseconds(200)};

// A server on port 0 over a real shell, answering on its own thread.
class ServeTest : public ShellTest {
 protected:
  // The feed and the command table are built from the shell before the server, which is given
  // both.
  void SetUp() override {
    start();
    feed = std::make_unique<app::EventFeed>(*shell);
    commands = std::make_unique<app::CommandTable>(app::appCommands(*shell));
    startServer(kTestLimits);
  }
  void TearDown() override {
    // The server is stopped and its thread joined before the feed it was given is destroyed.
    stopServer();
    feed.reset();
  }

  void startServer(const cli::ServeLimits& limits) {
    // Port 0 lets the system pick a free port, which port() then reports.
    server = std::make_unique<cli::ServeServer>(*feed, *commands, 0, kToken, limits);
    thread = std::thread([this] { server->run(); });
  }
  void stopServer() {
    // stop asks run to return, join waits for the thread, and only then is the server freed.
    server->stop();
    thread.join();
    server.reset();
  }

  httplib::Client client() {
    httplib::Client client("127.0.0.1", server->port());
    client.set_read_timeout(30, 0);
    return client;
  }
  // The Host value the server accepts, the same one the httplib client sends.
  std::string host() const { return "127.0.0.1:" + std::to_string(server->port()); }
  httplib::Headers withToken(httplib::Headers headers = {}) const {
    headers.emplace("X-Velmora-Token", kToken);
    return headers;
  }
  Json command(const std::string& name, const Json& args) {
    const auto response =
        client().Post("/api/command/" + name, withToken(), args.dump(), "application/json");
    EXPECT_TRUE(response);
    return response ? Json::parse(response->body) : Json();
  }
  // The head of a request the checks let through, up to its last header line.
  std::string requestHead(const std::string& requestLine) const {
    // Carries the Host and the token the checks demand but no closing blank line, so callers can
    // add headers and end the head themselves.
    return requestLine + "\r\nHost: " + host() + "\r\nX-Velmora-Token: " + kToken + "\r\n";
  }

  std::unique_ptr<app::EventFeed> feed;
  std::unique_ptr<app::CommandTable> commands;
  std::unique_ptr<cli::ServeServer> server;
  std::thread thread;
};

TEST_F(ServeTest, EveryRefusalComesBeforeAnythingRunsWithItsOwnSentence) {
  // The one stream this server allows, held open, so the next one is refused.
  RawClient stream(server->port());
  ASSERT_TRUE(stream.send(requestHead("GET /api/events HTTP/1.1") + "\r\n"));
  // Waiting for the first event makes sure the stream is open before the second-stream case runs.
  ASSERT_NE(
      stream.readUntil([](const std::string& text) { return text.find("data: ") != text.npos; })
          .find("200 OK"),
      std::string::npos);

  const std::string theme = R"({"theme": "dark"})";
  const std::string wrongToken(64, 'b');
  const std::string tokenSentence =
      "The access token is missing or wrong. Open the address velmora-cli serve printed, with "
      "its #token part.";
  // Each case names a method, path, headers, body, expected status and sentence. Every refusal
  // must happen before anything runs, which the state check after the loop proves.
  const struct {
    const char* what;
    const char* method;
    std::string path;
    httplib::Headers headers;
    std::string body;
    int status;
    std::string sentence;
  } cases[] = {
      {"no token", "POST", "/api/command/set_theme", {}, theme, 401, tokenSentence},
      {"wrong token",
       "POST",
       "/api/command/set_theme",
       {{"X-Velmora-Token", wrongToken}},
       theme,
       401,
       tokenSentence},
      {"short token",
       "POST",
       "/api/command/set_theme",
       {{"X-Velmora-Token", "aaaa"}},
       theme,
       401,
       tokenSentence},
      {"no token on the stream", "GET", "/api/events", {}, "", 401, tokenSentence},
      {"foreign host", "POST", "/api/command/set_theme",
       withToken({{"Host", "velmora.attacker.example"}}), theme, 421,
       "This server answers only requests addressed to " + host() + "."},
      {"foreign host for a file",
       "GET",
       "/",
       {{"Host", "localhost"}},
       "",
       421,
       "This server answers only requests addressed to " + host() + "."},
      {"another origin", "POST", "/api/command/set_theme",
       withToken({{"Origin", "http://attacker.example"}}), theme, 403,
       "Requests from other sites are not accepted."},
      {"a command by GET", "GET", "/api/command/start_over", withToken(), "", 405,
       "Commands are sent with POST."},
      {"a file by POST",
       "POST",
       "/index.html",
       {},
       "",
       405,
       "This address is only read, with GET."},
      {"too large", "POST", "/api/command/set_theme", withToken(),
       R"({"theme": "dark", "padding": ")" + std::string(5000, 'x') + "\"}", 413,
       "The request is larger than 4 KB."},
      {"a header too large", "GET", "/api/command/set_theme",
       withToken({{"X-Padding", std::string(40 * 1024, 'x')}}), "", 431,
       "The request's header is larger than 32 KB."},
      {"no such stream", "GET", "/api/streams", withToken(), "", 404,
       "There is no such command or stream."},
      {"a second stream", "GET", "/api/events", withToken(), "", 503,
       "Too many pages are open on this server; close one and reload."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    httplib::Request request;
    request.method = c.method;
    request.path = c.path;
    request.headers = c.headers;
    request.body = c.body;
    // Content-Type is set only when there is a body.
    if (!c.body.empty()) request.set_header("Content-Type", "application/json");
    httplib::Client http = client();
    const auto response = http.send(request);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, c.status);
    // No refusal allows cross-origin reads, and each carries the nosniff and frame-ancestors
    // headers.
    EXPECT_FALSE(response->has_header("Access-Control-Allow-Origin"));
    EXPECT_EQ(response->get_header_value("X-Content-Type-Options"), "nosniff");
    EXPECT_NE(response->get_header_value("Content-Security-Policy").find("frame-ancestors 'none'"),
              std::string::npos);
    // API paths answer in JSON with ok false; file paths answer with the plain sentence and a
    // newline.
    if (c.path.starts_with("/api/")) {
      EXPECT_EQ(Json::parse(response->body, nullptr, false),
                Json({{"ok", false}, {"error", c.sentence}}));
    } else {
      EXPECT_EQ(response->body, c.sentence + "\n");
    }
  }
  // None of the refused set_theme calls took effect and start_over did not run: the theme is still
  // null and restartCount is 0.
  const Json state = command("get_state", Json::object());
  EXPECT_EQ(state["data"]["app"]["theme"], nullptr);
  EXPECT_EQ(state["data"]["app"]["restartCount"], 0);
}

TEST_F(ServeTest, CommandsAnswerWithDataOrOneError) {
  // Success returns ok with an empty data object; a bad value returns ok false with the reason.
  EXPECT_EQ(command("set_theme", {{"theme", "dark"}}),
            Json({{"ok", true}, {"data", Json::object()}}));
  EXPECT_EQ(command("set_theme", {{"theme", "blue"}})["error"],
            "Expected \"light\" or \"dark\", not \"blue\".");
  EXPECT_EQ(command("get_state", Json::object())["data"]["app"]["theme"], "dark");
  // 300 nested brackets are refused with the same sentence as any body that is not an object. A
  // text/plain body gets 415. A name with capitals and a digit is not a command name at all, so it
  // gets the generic not-found sentence rather than "unknown command".
  const struct {
    const char* what;
    std::string name;
    std::string body;
    const char* contentType;
    int status;
    std::string error;
  } refused[] = {
      {"not an object", "get_state", "[1]", "application/json", 400,
       "the body is not a JSON object"},
      {"nested too deep", "get_state", std::string(300, '[') + std::string(300, ']'),
       "application/json", 400, "the body is not a JSON object"},
      {"not JSON", "get_state", "{}", "text/plain", 415, "send the arguments as application/json"},
      {"unknown", "fly", "{}", "application/json", 404, "unknown command \"fly\""},
      {"not a command's name", "Fly2", "{}", "application/json", 404,
       "There is no such command or file."},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.what);
    const auto reply = client().Post("/api/command/" + c.name, withToken(), c.body, c.contentType);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, c.status);
    EXPECT_EQ(Json::parse(reply->body), Json({{"ok", false}, {"error", c.error}}));
  }
}

// A client that asks before sending its body, as curl does for large ones, is told to go on;
// requests sent one after another on one connection are answered in turn.
TEST_F(ServeTest, ABodyWaitingForLeaveAndRequestsInARowOnOneConnection) {
  RawClient raw(server->port());
  const std::string body = R"({"theme":"dark"})";
  ASSERT_TRUE(raw.send(requestHead("POST /api/command/set_theme HTTP/1.1") +
                       "Content-Type: application/json\r\nExpect: 100-continue\r\n"
                       "Content-Length: " +
                       std::to_string(body.size()) + "\r\n\r\n"));
  // The server answers the Expect header with 100 Continue before the body is sent, and sends
  // nothing else yet.
  EXPECT_EQ(raw.readUntil([](const std::string& text) { return text.ends_with("\r\n\r\n"); }),
            "HTTP/1.1 100 Continue\r\n\r\n");
  // The body and a whole second request go in one send, so the server must split them by
  // Content-Length.
  ASSERT_TRUE(raw.send(body + requestHead("GET /index.html HTTP/1.1") + "\r\n"));
  // readAnswer keeps the bytes past the first answer for the second call.
  const std::string first = raw.readAnswer();
  EXPECT_TRUE(first.starts_with("HTTP/1.1 200 OK\r\n")) << first;
  EXPECT_TRUE(first.ends_with(R"({"ok":true,"data":{}})")) << first;
  const std::string second = raw.readAnswer();
  EXPECT_TRUE(second.starts_with("HTTP/1.1 200 OK\r\n")) << second;
  EXPECT_NE(second.find("<html"), std::string::npos);
  // The pipelined command took effect.
  EXPECT_EQ(command("get_state", Json::object())["data"]["app"]["theme"], "dark");
}

TEST_F(ServeTest, ServesThePageFromTheEmbeddedTable) {
  const auto page = client().Get("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
  EXPECT_NE(page->body.find("<html"), std::string::npos);
  // A file the table lacks and a path climbing out of it both get the plain not-found text.
  for (const char* missing : {"/secrets.txt", "/../CMakeLists.txt"}) {
    const auto reply = client().Get(missing);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 404);
    EXPECT_EQ(reply->body, "Not found.\n");
  }
  const auto head = client().Head("/index.html");
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 200);
  // HEAD reports the same length the GET body had.
  EXPECT_EQ(head->get_header_value("Content-Length"), std::to_string(page->body.size()));
}

TEST_F(ServeTest, FilesGoOutAsStoredToABrowserThatTakesBrotliAndNothingIsCompressedPerRequest) {
  // The stored Brotli bytes and the plain bytes of the same file, one of which the server must
  // send as it is.
  const assets::EmbeddedAsset stored = *assets::findEmbeddedAsset("/index.html");
  const std::string compressed(reinterpret_cast<const char*>(stored.compressed),
                               stored.compressedSize);
  const std::string plain = assets::findAsset("/index.html")->bytes;
  // Brotli goes out when br is accepted with a nonzero weight. Weight 0, no br, an empty header or
  // the word brotli get the plain bytes.
  const struct {
    const char* acceptEncoding;
    const std::string& body;
  } cases[] = {
      {"gzip, deflate, br", compressed},
      {"br;q=0.5", compressed},
      {"gzip", plain},
      {"br;q=0, gzip", plain},
      {"", plain},
      {"brotli", plain},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.acceptEncoding);
    httplib::Client http = client();
    // Decompression is off, so the body is compared with the raw bytes that were sent.
    http.set_decompress(false);
    const auto page = http.Get("/index.html", {{"Accept-Encoding", c.acceptEncoding}});
    ASSERT_TRUE(page);
    // The address of the expected body tells which of the two was meant.
    EXPECT_EQ(page->get_header_value("Content-Encoding"), &c.body == &compressed ? "br" : "");
    EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(page->body, c.body);
  }

  httplib::Client http = client();
  http.set_decompress(false);
  // Command replies are never compressed, even when the client accepts br.
  const auto reply =
      http.Post("/api/command/get_state", withToken({{"Accept-Encoding", "br, gzip"}}), "{}",
                "application/json");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->get_header_value("Content-Encoding"), "");
  EXPECT_TRUE(Json::parse(reply->body)["ok"].get<bool>());
}

// Reads events until `enough` says so, then drops the connection as a closing page would.
std::vector<Json> readEvents(httplib::Client& http, const httplib::Headers& headers,
                             const std::function<bool(const std::vector<Json>&)>& enough,
                             int* status) {
  std::vector<Json> events;
  std::string buffer;
  // The response handler records the status as soon as the head arrives, and the content receiver
  // splits the stream into event blocks at blank lines.
  const auto response = http.Get(
      "/api/events", headers,
      [&](const httplib::Response& r) {
        *status = r.status;
        return true;
      },
      [&](const char* data, std::size_t size) {
        buffer.append(data, size);
        // A block may arrive across reads, so only complete blocks are taken and the rest waits in
        // buffer.
        for (std::size_t end; (end = buffer.find("\n\n")) != std::string::npos;) {
          const std::string block = buffer.substr(0, end);
          buffer.erase(0, end + 2);
          // Comment blocks such as keep-alive lines are skipped; only data blocks become events.
          if (block.starts_with("data: ")) events.push_back(Json::parse(block.substr(6)));
        }
        // Returning false cancels the read, which drops the connection.
        return !enough(events);
      });
  // A cancelled read gives no response, so the status from the head stands.
  if (response) *status = response->status;
  return events;
}

TEST_F(ServeTest, TheEventStreamStartsWithTheWholeStateAndResumesAfterAReload) {
  httplib::Client http = client();
  int status = 0;
  bool changed = false;
  const auto isApp = [](const Json& event) { return event["event"] == "app"; };
  const std::vector<Json> first = readEvents(
      http, withToken(),
      [&](const std::vector<Json>& events) {
        // After the first event (the snapshot) arrives, one command is sent, so its change must
        // come as a later app event.
        if (!events.empty() && !changed) {
          changed = true;
          command("set_sidebar", {{"sidebar", "closed"}});
        }
        // Reading stops at the first app event.
        return std::any_of(events.begin(), events.end(), isApp);
      },
      &status);
  EXPECT_EQ(status, 200);
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first[0]["event"], "snapshot");
  const auto app = std::find_if(first.begin(), first.end(), isApp);
  ASSERT_NE(app, first.end());
  EXPECT_EQ((*app)["app"]["sidebar"], "closed");

  // The server allows one stream here; the reloaded page still gets its own.
  httplib::Client again = client();
  // With one stream allowed, the first must have been released when its connection dropped; the
  // new snapshot already shows the change.
  const std::vector<Json> second = readEvents(
      again, withToken(), [](const auto& events) { return !events.empty(); }, &status);
  EXPECT_EQ(status, 200);
  ASSERT_FALSE(second.empty());
  EXPECT_EQ(second[0]["event"], "snapshot");
  EXPECT_EQ(second[0]["app"]["sidebar"], "closed");
}

TEST_F(ServeTest, AStreamWithNothingToSaySendsCommentsAndStopEndsIt) {
  RawClient stream(server->port());
  ASSERT_TRUE(stream.send(requestHead("GET /api/events HTTP/1.1") + "\r\n"));
  // With nothing changing, the stream still sends comment lines to keep the connection alive.
  const std::string received = stream.readUntil(
      [](const std::string& text) { return text.find(": keep-alive\n\n") != text.npos; });
  EXPECT_NE(received.find("Transfer-Encoding: chunked"), std::string::npos);
  EXPECT_NE(received.find("\"event\":\"snapshot\""), std::string::npos);
  EXPECT_NE(received.find(": keep-alive\n\n"), std::string::npos);

  // stopServer runs on another thread, so a hang shows as a timeout instead of blocking the test.
  auto running = std::async(std::launch::async, [this] { stopServer(); });
  ASSERT_EQ(running.wait_for(30s), std::future_status::ready);
  // Stopping must also close the open stream.
  EXPECT_TRUE(stream.closedWithin(30s));
  startServer(kTestLimits);  // for TearDown
}

// A stop that comes before the server has begun listening (Ctrl-C right after start) must still
// end it.
TEST_F(ServeTest, AStopBeforeListeningBeginsStillEndsTheServer) {
  // Round 0 calls stop before run; the later rounds race stop against run's start.
  for (int round = 0; round < 20; ++round) {
    cli::ServeServer early(*feed, *commands, 0, kToken);
    const bool stopFirst = round == 0;
    if (stopFirst) early.stop();
    auto running = std::async(std::launch::async, [&early] { early.run(); });
    if (!stopFirst) early.stop();
    const bool ended = running.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    EXPECT_TRUE(ended) << "round " << round;
    if (!ended) {
      // Let the test end with its failure rather than hang.
      while (running.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        early.stop();
      }
    }
  }
}

TEST_F(ServeTest, APortInUseIsRefusedWithASentence) {
  try {
    // Building a second server on the running one's port must throw from the constructor.
    cli::ServeServer second(*feed, *commands, server->port(), kToken);
    FAIL() << "the port was taken twice";
  } catch (const Error& error) {
    EXPECT_EQ(std::string(error.what()),
              "Port " + std::to_string(server->port()) +
                  " on 127.0.0.1 is in use or cannot be opened; pick another with --port.");
  }
}

// Connections that send a header line now and then, and many that send nothing, hold no
// thread: the page and its commands are still answered, and the slow ones are closed once
// their header's deadline has passed.
TEST_F(ServeTest, SlowAndIdleConnectionsDoNotKeepThePageFromBeingAnswered) {
  // 1,200 client connections held from this process need about 2,400 descriptors for both ends,
  // beyond a 1,024 limit.
  raiseOpenFileLimit();
  // The server restarts with a 3-second header deadline, so the slow connections close well within
  // the 30-second waits.
  stopServer();
  cli::ServeLimits limits = kTestLimits;
  limits.headerDeadline = 3s;
  startServer(limits);

  std::vector<std::unique_ptr<RawClient>> slow;
  for (int i = 0; i < 200; ++i) {
    slow.push_back(std::make_unique<RawClient>(server->port()));
    ASSERT_TRUE(slow.back()->connected());
    // Each slow connection sends a request line and one header line, but never the blank line that
    // ends the header.
    slow.back()->send("GET / HTTP/1.1\r\nHost: " + host() + "\r\n");
  }
  std::vector<std::unique_ptr<RawClient>> idle;
  // A thousand connections that never send anything.
  for (int i = 0; i < 1000; ++i) {
    idle.push_back(std::make_unique<RawClient>(server->port()));
    ASSERT_TRUE(idle.back()->connected());
  }
  std::atomic<bool> trickling = true;
  // Sends a header line to every slow connection each 250 ms, so none falls silent and only the
  // header deadline can close them.
  std::thread trickle([&] {
    while (trickling) {
      for (const auto& connection : slow) connection->send("X-Slow: 1\r\n");
      std::this_thread::sleep_for(250ms);
    }
  });

  // A command and a page are still answered while all 1,200 connections are open.
  EXPECT_EQ(command("get_state", Json::object())["ok"], true);
  const auto page = client().Get("/index.html");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);

  // Every slow connection is closed by the deadline despite the trickle.
  for (const auto& connection : slow) EXPECT_TRUE(connection->closedWithin(30s));
  trickling = false;
  trickle.join();
  // The server still answers after closing them.
  EXPECT_EQ(command("get_state", Json::object())["ok"], true);
}

// Megabytes of short header lines on one connection: refused after the header's cap, not read
// into memory, and the connection closed; the server goes on answering.
TEST_F(ServeTest, AFloodOfHeaderLinesIsRefusedEarlyAndTheConnectionClosed) {
  // 48 MiB of header lines, far beyond the 32 KB header cap.
  constexpr std::size_t kFlood = 48u * 1024 * 1024;
  RawClient flooding(server->port());
  std::size_t sentFirst = 0;
  // flood stops sending once the answer begins and records how much had gone by then.
  const std::string answer =
      flooding.flood("GET /index.html HTTP/1.1\r\nHost: " + host() + "\r\n", kFlood, sentFirst);
  // The refusal is a 431 whose body is the sentence, and its head says the connection will close.
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 431 ")) << answer.substr(0, 100);
  EXPECT_TRUE(answer.ends_with("\r\n\r\nThe request's header is larger than 32 KB.\n"));
  EXPECT_NE(answer.find("Connection: close\r\n"), std::string::npos);
  // The answer began before the whole flood had gone, so the server refused while the header was
  // still arriving.
  EXPECT_LT(sentFirst, kFlood);
  EXPECT_TRUE(flooding.closedWithin(30s));
  // The server goes on answering after the flood.
  EXPECT_EQ(command("get_state", Json::object())["ok"], true);
}

}  // namespace
}  // namespace velmora::testing

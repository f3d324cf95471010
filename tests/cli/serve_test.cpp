#include "cli/serve_server.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <future>
#include <thread>

#include "app/app_commands.hpp"
#include "app/event_feed.hpp"
#include "assets/asset_table.hpp"
#include "tests/app/shell_fixture.hpp"

namespace velmora::testing {
namespace {

const std::string kToken(64, 'a');

// A server on port 0 over a real shell, answering on its own thread.
class ServeTest : public ShellTest {
 protected:
  void SetUp() override {
    start();
    feed = std::make_unique<app::EventFeed>(*shell);
    commands = std::make_unique<app::CommandTable>(app::appCommands(*shell));
    server = std::make_unique<cli::ServeServer>(
        *feed, *commands, 0, kToken,
        cli::ServeLimits{
            .maxBodyBytes = 4096, .maxStreams = 1, .keepAlive = std::chrono::milliseconds(200)});
    thread = std::thread([this] { server->run(); });
  }
  void TearDown() override {
    server->stop();
    thread.join();
    server.reset();
    feed.reset();
  }

  httplib::Client client() {
    httplib::Client client("127.0.0.1", server->port());
    client.set_read_timeout(30, 0);
    return client;
  }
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

  std::unique_ptr<app::EventFeed> feed;
  std::unique_ptr<app::CommandTable> commands;
  std::unique_ptr<cli::ServeServer> server;
  std::thread thread;
};

TEST_F(ServeTest, RefusesBeforeAnythingRunsAndChangesNothing) {
  const std::string theme = R"({"theme": "dark"})";
  const std::string wrongToken(64, 'b');
  const struct {
    const char* what;
    const char* method;
    std::string path;
    httplib::Headers headers;
    std::string body;
    int status;
  } cases[] = {
      {"no token", "POST", "/api/command/set_theme", {}, theme, 401},
      {"wrong token",
       "POST",
       "/api/command/set_theme",
       {{"X-Velmora-Token", wrongToken}},
       theme,
       401},
      {"short token", "POST", "/api/command/set_theme", {{"X-Velmora-Token", "aaaa"}}, theme, 401},
      {"no token on the stream", "GET", "/api/events", {}, "", 401},
      {"foreign host", "POST", "/api/command/set_theme",
       withToken({{"Host", "velmora.attacker.example"}}), theme, 421},
      {"foreign host for a file", "GET", "/", {{"Host", "localhost"}}, "", 421},
      {"another origin", "POST", "/api/command/set_theme",
       withToken({{"Origin", "http://attacker.example"}}), theme, 403},
      {"a command by GET", "GET", "/api/command/start_over", withToken(), "", 405},
      {"a file by POST", "POST", "/index.html", {}, "", 405},
      {"too large", "POST", "/api/command/set_theme", withToken(),
       R"({"theme": "dark", "padding": ")" + std::string(5000, 'x') + "\"}", 413},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    httplib::Request request;
    request.method = c.method;
    request.path = c.path;
    request.headers = c.headers;
    request.body = c.body;
    if (!c.body.empty()) request.set_header("Content-Type", "application/json");
    httplib::Client http = client();
    const auto response = http.send(request);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, c.status);
    EXPECT_FALSE(response->has_header("Access-Control-Allow-Origin"));
    EXPECT_EQ(response->get_header_value("X-Content-Type-Options"), "nosniff");
    EXPECT_NE(response->get_header_value("Content-Security-Policy").find("frame-ancestors 'none'"),
              std::string::npos);
    if (c.path.starts_with("/api/")) {
      const Json body = Json::parse(response->body, nullptr, false);
      EXPECT_EQ(body["ok"], false);
      EXPECT_FALSE(body["error"].get<std::string>().empty());
      if (c.status == 413) {
        EXPECT_EQ(body["error"], "The request is larger than 4 KB.");
      }
    }
  }
  const Json state = command("get_state", Json::object());
  EXPECT_EQ(state["data"]["app"]["theme"], nullptr);
  EXPECT_EQ(state["data"]["app"]["restartCount"], 0);
}

TEST_F(ServeTest, CommandsAnswerWithDataOrOneError) {
  EXPECT_EQ(command("set_theme", {{"theme", "dark"}}),
            Json({{"ok", true}, {"data", Json::object()}}));
  EXPECT_EQ(command("set_theme", {{"theme", "blue"}})["error"],
            "Expected \"light\" or \"dark\", not \"blue\".");
  EXPECT_EQ(command("get_state", Json::object())["data"]["app"]["theme"], "dark");
  const auto notJson =
      client().Post("/api/command/get_state", withToken(), "[1]", "application/json");
  EXPECT_EQ(notJson->status, 400);
  for (const char* name : {"fly", "Fly2"}) {
    const auto unknown =
        client().Post(std::string("/api/command/") + name, withToken(), "{}", "application/json");
    EXPECT_EQ(unknown->status, 404);
    EXPECT_EQ(Json::parse(unknown->body)["ok"], false);
  }
}

TEST_F(ServeTest, ServesThePageFromTheEmbeddedTable) {
  const auto page = client().Get("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
  EXPECT_NE(page->body.find("<html"), std::string::npos);
  EXPECT_EQ(client().Get("/secrets.txt")->status, 404);
  EXPECT_EQ(client().Get("/../CMakeLists.txt")->status, 404);
}

TEST_F(ServeTest, FilesGoOutAsStoredToABrowserThatTakesBrotliAndNothingIsCompressedPerRequest) {
  const assets::EmbeddedAsset stored = *assets::findEmbeddedAsset("/index.html");
  const std::string compressed(reinterpret_cast<const char*>(stored.compressed),
                               stored.compressedSize);
  const std::string plain = assets::findAsset("/index.html")->bytes;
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
    http.set_decompress(false);
    const auto page = http.Get("/index.html", {{"Accept-Encoding", c.acceptEncoding}});
    ASSERT_TRUE(page);
    EXPECT_EQ(page->get_header_value("Content-Encoding"), &c.body == &compressed ? "br" : "");
    EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(page->body, c.body);
  }

  httplib::Client http = client();
  http.set_decompress(false);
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
  const auto response = http.Get(
      "/api/events", headers,
      [&](const httplib::Response& r) {
        *status = r.status;
        return true;
      },
      [&](const char* data, std::size_t size) {
        buffer.append(data, size);
        for (std::size_t end; (end = buffer.find("\n\n")) != std::string::npos;) {
          const std::string block = buffer.substr(0, end);
          buffer.erase(0, end + 2);
          if (block.starts_with("data: ")) events.push_back(Json::parse(block.substr(6)));
        }
        return !enough(events);
      });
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
        if (!events.empty() && !changed) {
          changed = true;
          command("set_sidebar", {{"sidebar", "closed"}});
        }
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
  const std::vector<Json> second = readEvents(
      again, withToken(), [](const auto& events) { return !events.empty(); }, &status);
  EXPECT_EQ(status, 200);
  ASSERT_FALSE(second.empty());
  EXPECT_EQ(second[0]["event"], "snapshot");
  EXPECT_EQ(second[0]["app"]["sidebar"], "closed");
}

// A stop that comes before the server has begun listening (Ctrl-C right after start) must still
// end it; httplib alone ignores such a stop and would listen for ever.
TEST_F(ServeTest, AStopBeforeListeningBeginsStillEndsTheServer) {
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

}  // namespace
}  // namespace velmora::testing

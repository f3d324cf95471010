// Link opening through the desktop's default handler (GIO), with a handler of the test's own
// registered in the test session's XDG folders, so no real browser or mail program starts.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "base/error.hpp"
#include "host/open_external.hpp"
#include "keyring.hpp"
#include "temp_dir.hpp"

namespace velmora::host {
namespace {

using namespace std::chrono_literals;

// The fixture registers a handler script as the default program for http, https and mailto in the
// session's XDG folders; every launch appends its address to handled.txt.
class OpenExternalLaunch : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Without a test session nothing is prepared here; SetUp then calls requireTestSession.
    if (std::getenv("VELMORA_TEST_SESSION") == nullptr) return;
    const std::filesystem::path session = std::getenv("VELMORA_TEST_SESSION");
    handled_ = session / "handled.txt";
    const std::filesystem::path data = std::getenv("XDG_DATA_HOME");
    const std::filesystem::path config = std::getenv("XDG_CONFIG_HOME");
    // Only the session's own folders count, never the machine's installed programs.
    setenv("XDG_DATA_DIRS", (session / "no-system-data").c_str(), 1);
    setenv("XDG_CONFIG_DIRS", (session / "no-system-config").c_str(), 1);
    const std::filesystem::path handler = session / "handler.sh";
    // The script appends its first argument, one address per line, to handled_.
    test_support::writeFile(handler,
                            "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + handled_.string() + "'\n");
    // owner_all makes the script executable for its owner.
    std::filesystem::permissions(handler, std::filesystem::perms::owner_all);
    test_support::writeFile(
        data / "applications" / "velmora-test-handler.desktop",
        "[Desktop Entry]\nType=Application\nName=Test handler\nExec=" + handler.string() +
            " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;"
            "x-scheme-handler/mailto;\n");
    // tel is left unmapped, which SchemeWithoutAHandlerFailsWithTheReason relies on.
    test_support::writeFile(config / "mimeapps.list",
                            "[Default Applications]\n"
                            "x-scheme-handler/http=velmora-test-handler.desktop\n"
                            "x-scheme-handler/https=velmora-test-handler.desktop\n"
                            "x-scheme-handler/mailto=velmora-test-handler.desktop\n");
  }
  void SetUp() override { test_support::requireTestSession(); }

  // The addresses the handler received, one a line, once `lines` have arrived.
  static std::string handled(std::size_t lines) {
    // Launching is asynchronous, so this checks up to 200 times, 25 ms apart, about five seconds
    // in all; on timeout it returns whatever arrived, so the EXPECT shows the difference.
    for (int i = 0; i < 200; ++i) {
      const std::string text = test_support::readFile(handled_);
      if (static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) >= lines) {
        return text;
      }
      std::this_thread::sleep_for(25ms);
    }
    return test_support::readFile(handled_);
  }

  static inline std::filesystem::path handled_;
};

TEST_F(OpenExternalLaunch, AddressGoesToTheDefaultHandlerOfItsScheme) {
  // The space in the query reaches the handler unchanged.
  openExternal("https://accounts.google.com/o/oauth2/v2/auth?client_id=a&state=b c");
  openExternal("mailto:support@example.com?subject=Problem%20report&body=x");
  EXPECT_EQ(handled(2),
            "https://accounts.google.com/o/oauth2/v2/auth?client_id=a&state=b c\n"
            "mailto:support@example.com?subject=Problem%20report&body=x\n");
}

TEST_F(OpenExternalLaunch, SchemeWithoutAHandlerFailsWithTheReason) {
  try {
    // tel passes the scope check but has no handler, so the failure comes from the launch itself.
    openExternal("tel:+441234567");
    ADD_FAILURE() << "opened without a handler";
  } catch (const Error& error) {
    EXPECT_TRUE(std::string(error.what()).starts_with("could not open tel:+441234567: "))
        << error.what();
  }
}

TEST_F(OpenExternalLaunch, AddressOutsideTheScopeNeverReachesAHandler) {
  // The refused file address never reaches the handler, so the handled file holds only the http
  // line.
  EXPECT_THROW(openExternal("file:///etc/passwd"), Error);
  openExternal("http://127.0.0.1:11434/");
  EXPECT_EQ(handled(1), "http://127.0.0.1:11434/\n");
}

}  // namespace
}  // namespace velmora::host

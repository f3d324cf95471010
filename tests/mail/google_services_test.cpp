/*
 * Checks how loadGoogleServices layers its settings: a variable from the injected environment
 * lookup beats the JSON file, which beats the built-in value. It also checks how the sign-in
 * timeout is screened. The fixture writes each file to a temporary path named after the process id
 * and deletes it after every test.
 */
#include "mail/gmail/google_services.hpp"

#include <gtest/gtest.h>

#include <unistd.h>
#include <fstream>
#include <map>

namespace velmora::testing {
namespace {

class GoogleServicesTest : public ::testing::Test {
 protected:
  void TearDown() override { std::filesystem::remove(file_); }

  GoogleServices load(const std::string& fileText, std::map<std::string, std::string> env) {
    std::ofstream(file_) << fileText;
    return loadGoogleServices(file_, [&env](const char* name) -> std::optional<std::string> {
      const auto found = env.find(name);
      if (found == env.end()) return std::nullopt;
      return found->second;
    });
  }

  std::filesystem::path file_ = std::filesystem::temp_directory_path() /
                                ("velmora-google-" + std::to_string(getpid()) + ".json");
};

TEST_F(GoogleServicesTest, TheEnvironmentWinsOverTheFileWhichWinsOverTheBuild) {
  const GoogleServices services =
      load(R"({"clientId": "from-file", "tokenBaseUrl": "http://file.example",
               "gmailBaseUrl": 7, "signInTimeoutSeconds": 120})",
           {{"VELMORA_GOOGLE_CLIENT_ID", "from-env"}});
  EXPECT_EQ(services.clientId, "from-env");
  EXPECT_EQ(services.tokenBaseUrl, "http://file.example");
  // The number 7 is not a string, so the file's gmailBaseUrl is ignored and the built-in value,
  // read here from an empty file, stays.
  EXPECT_EQ(services.gmailBaseUrl, load("{}", {}).gmailBaseUrl);
  EXPECT_EQ(services.signInTimeoutSeconds, 120u);
}

TEST_F(GoogleServicesTest, OnlyAWholeNumberOfSecondsUpToAnHourShortensTheSignInWait) {
  const std::pair<const char*, std::uint64_t> cases[] = {
      {"5", 5},
      {"3600", 3600},
      {"0", kSignInTimeoutSeconds},
      {"3601", kSignInTimeoutSeconds},
      {"-5", kSignInTimeoutSeconds},
      {"5s", kSignInTimeoutSeconds},
      {"", kSignInTimeoutSeconds},
  };
  // Only whole numbers from 1 to 3600 are taken. Zero, 3601, a sign, a unit suffix or an empty
  // value all fall back to the default.
  for (const auto& [text, seconds] : cases) {
    EXPECT_EQ(load("{}", {{"VELMORA_GOOGLE_SIGN_IN_TIMEOUT_SECONDS", text}}).signInTimeoutSeconds,
              seconds)
        << text;
  }
  // In the file the timeout must be a JSON number, so the string "60" is ignored.
  EXPECT_EQ(load(R"({"signInTimeoutSeconds": "60"})", {}).signInTimeoutSeconds,
            kSignInTimeoutSeconds);
  EXPECT_EQ(kSignInTimeoutSeconds, 300u);
}

}  // namespace
}  // namespace velmora::testing

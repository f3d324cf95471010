/*
 * Checks parseAccessCode on good and bad input. Valid codes, with surrounding spaces, split at the
 * last @ into the token and a lower-cased host, with a base URL ending in /v1; bad codes must
 * produce the sentence naming the part at fault and leave token and base URL empty.
 */
#include "ai/access_code.hpp"

#include <gtest/gtest.h>

#include "ai/service_addresses.hpp"

namespace velmora::ai {
namespace {

// The token body mixes upper and lower case, digits, _ and -, so each of these characters is
// accepted in a token.
const std::string kToken = std::string(kAccessCodePrefix) + "abcdefghij_KLMNOPQRS-t0";

TEST(ParseAccessCode, TakesTheCodeApartAtTheLastAtSign) {
  const struct {
    std::string text;
    std::string host;
    std::string baseUrl;
  } cases[] = {
      {"  " + kToken + "@AI.Example.COM \n", "ai.example.com", "https://ai.example.com/v1"},
      {kToken + "@localhost:8787", "localhost:8787", "http://localhost:8787/v1"},
      {kToken + "@127.0.0.1", "127.0.0.1", "http://127.0.0.1/v1"},
      {kToken + "@192.168.1.5:8080", "192.168.1.5:8080", "https://192.168.1.5:8080/v1"},
  };
  for (const auto& [text, host, baseUrl] : cases) {
    const ParsedAccessCode parsed = parseAccessCode(text);
    ASSERT_TRUE(parsed.ok()) << text << ": " << parsed.error;
    EXPECT_EQ(parsed.token, kToken);
    EXPECT_EQ(parsed.host, host);
    EXPECT_EQ(parsed.baseUrl, baseUrl);
  }
}

TEST(ParseAccessCode, SaysWhichPartIsWrong) {
  const std::string shape =
      std::string("That does not look like an access code. It should look like ") +
      kAccessCodePrefix + "...@your-service-address.";
  const std::string token =
      "The first part of the access code is not valid. Check that it was "
      "copied completely.";
  const std::string host = "The service address in the access code is not valid.";
  // Shape errors are for a missing half; token errors for an extra @ before the last one, a wrong
  // prefix, a body too short, 201 characters or a space; host errors for an empty label, a
  // trailing hyphen, a port over 65535 or a path.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", shape},
      {kToken, shape},
      {"@ai.example.com", shape},
      {kToken + "@", shape},
      {kToken + "@x@ai.example.com", token},
      {"abcd_abcdefghijklmnopqrstuvwxyz@ai.example.com", token},
      {std::string(kAccessCodePrefix) + "short@ai.example.com", token},
      {std::string(kAccessCodePrefix) + std::string(201, 'a') + "@ai.example.com", token},
      {std::string(kAccessCodePrefix) + "abcdefghij klmnopqrst@ai.example.com", token},
      {kToken + "@ai..example.com", host},
      {kToken + "@ai.example-", host},
      {kToken + "@ai.example.com:123456", host},
      {kToken + "@ai.example.com/v1", host},
  };
  for (const auto& [text, error] : cases) {
    const ParsedAccessCode parsed = parseAccessCode(text);
    EXPECT_EQ(parsed.error, error) << text;
    // A failed parse never leaves a half-read token or base URL behind.
    EXPECT_TRUE(parsed.token.empty() && parsed.baseUrl.empty()) << text;
  }
}

}  // namespace
}  // namespace velmora::ai

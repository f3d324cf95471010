/*
 * Exercises the helpers that judge an unsaved AI settings form before anything is stored or sent.
 * They decide which credential counts, when the form may be saved, when a base address is flagged
 * as unencrypted, and what listing models or testing a connection reports. The last test talks to
 * a fake model server over real HTTP and shows that incomplete drafts are refused with no request
 * reaching it.
 */
#include "ai/settings_draft.hpp"

#include <gtest/gtest.h>

#include "net/curl_http_client.hpp"
#include "tests/fakes/fake_model_server.hpp"

namespace velmora::ai {
namespace {

// An access code with the required prefix, a long body and an @host part; checkDraft reads the
// part after @ as the host.
const std::string kCode = std::string(kAccessCodePrefix) + "abcdefghijklmnopqrstuvwxyz@ai.example";

// A default draft in which only the back end is chosen.
SettingsDraft draftFor(const std::string& provider) {
  SettingsDraft draft;
  draft.settings.aiProvider = provider;
  return draft;
}

TEST(SettingsDraft, TypedCredentialsWinOverSavedOnesUnlessBlank) {
  // A typed value is trimmed and wins; one that is blank after trimming falls back to the saved
  // value, and with neither there is no credential.
  EXPECT_EQ(effectiveCredential(" sk-typed ", "sk-saved"), "sk-typed");
  EXPECT_EQ(effectiveCredential("   ", "sk-saved"), "sk-saved");
  EXPECT_EQ(effectiveCredential(std::nullopt, std::nullopt), std::nullopt);
}

TEST(SettingsDraft, SavingNeedsTheBackEndsCredentialAndConsent) {
  SettingsDraft openai = draftFor("openai");
  EXPECT_FALSE(checkDraft(openai).canSave);
  openai.apiKey = "sk-0123456789abcdefghij";
  EXPECT_FALSE(checkDraft(openai).canSave);
  openai.settings.openaiConsent = true;
  EXPECT_TRUE(checkDraft(openai).canSave);
  // Plain http to a public host name is flagged, while the 192.168 address below is not.
  openai.settings.openaiBaseUrl = "http://models.example.com/v1";
  EXPECT_TRUE(checkDraft(openai).insecureAddress);
  openai.settings.openaiBaseUrl = "http://192.168.1.20/v1";
  EXPECT_FALSE(checkDraft(openai).insecureAddress);

  SettingsDraft managed = draftFor("managed");
  managed.settings.managedConsent = true;
  EXPECT_FALSE(checkDraft(managed).canSave);
  // The @host shape is present, but the first part lacks the prefix, so the error points at that
  // part.
  managed.accessCode = "hello@ai.example";
  EXPECT_FALSE(checkDraft(managed).canSave);
  EXPECT_EQ(checkDraft(managed).accessCode->error,
            "The first part of the access code is not valid. Check that it was copied completely.");
  managed.accessCode = kCode;
  EXPECT_TRUE(checkDraft(managed).canSave);
  EXPECT_EQ(checkDraft(managed).accessCode->host, "ai.example");

  SettingsDraft ollama = draftFor("ollama");
  // This draft saves with only an address, yet plain http to a remote host is still flagged.
  ollama.settings.ollamaBaseUrl = "http://gpu.example.org:11434";
  EXPECT_TRUE(checkDraft(ollama).canSave);
  EXPECT_TRUE(checkDraft(ollama).insecureAddress);
}

TEST(SettingsDraft, ListingAndTestingSayWhatIsMissingBeforeAskingAServer) {
  fakes::FakeModelServer server;
  server.setModels({"gpt-4o-mini"});
  const auto http = std::make_shared<net::CurlHttpClient>();
  SettingsDraft openai = draftFor("openai");
  openai.settings.openaiBaseUrl = server.baseUrl() + "/v1";
  EXPECT_EQ(testDraftConnection(openai, http).detail, "Paste your OpenAI API key first.");
  // A key this short counts as missing for listing, and the wording differs from the connection
  // test's.
  openai.apiKey = "sk-short";
  EXPECT_EQ(listDraftModels(openai, http).detail, "paste your API key first");
  // Both refusals came from the draft checks alone.
  EXPECT_TRUE(server.requests().empty());

  openai.apiKey = "sk-0123456789abcdefghij";
  EXPECT_EQ(listDraftModels(openai, http).models, std::vector<std::string>{"gpt-4o-mini"});
  EXPECT_EQ(testDraftConnection(openai, http).detail,
            "Connected. Model \"gpt-4o-mini\" is available.");

  SettingsDraft managed = draftFor("managed");
  EXPECT_EQ(testDraftConnection(managed, http).detail, "Paste your access code first.");
  managed.accessCode = "no code";
  EXPECT_EQ(testDraftConnection(managed, http).detail.rfind("That does not look like", 0), 0u);
  server.setModels({"auto", "gpt-4o-mini"});
  // The code's host part can carry an address and port, here the fake server's; the models are
  // then fetched from /v1/models.
  managed.accessCode = std::string(kAccessCodePrefix) +
                       "abcdefghijklmnopqrstuvwxyz@127.0.0.1:" + std::to_string(server.port());
  EXPECT_EQ(testDraftConnection(managed, http).detail, "Connected. Model \"auto\" is available.");
  EXPECT_EQ(server.requests().back().path, "/v1/models");
}

}  // namespace
}  // namespace velmora::ai

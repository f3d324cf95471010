/*
 * Tests how AI settings are read from and written to JSON and how createLlmClient turns settings
 * plus an optional API key and access code into a client. The reading test starts from the
 * defaults for every case and applies only the members a stored record may change. The factory
 * tests build a CurlHttpClient to hand over, then check the client's provider name, where its data
 * goes and, for incomplete setups, what testConnection tells the user.
 */
#include "ai/ai_settings.hpp"

#include <gtest/gtest.h>

#include "ai/create_llm_client.hpp"
#include "net/curl_http_client.hpp"

namespace velmora::testing {
namespace {

TEST(AiSettings, AStoredRecordIsReadMemberByMember) {
  const ai::AiSettings defaults;
  // Each case pairs a stored text with the edits it should make to the defaults; an empty lambda
  // means nothing in that record may be taken.
  const struct {
    const char* stored;
    std::function<void(ai::AiSettings&)> expected;
  } cases[] = {
      {"not json", [](auto&) {}},
      {"[1, 2]", [](auto&) {}},
      {R"({"aiProvider": "gemini"})", [](auto&) {}},
      {R"({"aiProvider": "managed", "managedConsent": true})",
       [](auto& s) {
         s.aiProvider = "managed";
         s.managedConsent = true;
       }},
      {R"({"thinking": "extreme", "openaiConsent": "true", "model": ""})", [](auto&) {}},
      {R"({"thinking": "high", "openaiConsent": true, "model": "qwen3:8b"})",
       [](auto& s) {
         // The previous case rejected "extreme", the string "true" and an empty model; "high", a
         // real true and a named model are taken.
         s.thinking = "high";
         s.openaiConsent = true;
         s.model = "qwen3:8b";
       }},
      {R"({"ollamaBaseUrl": "/api", "openaiBaseUrl": 5})", [](auto&) {}},
      {R"({"ollamaBaseUrl": "http://gpu-box:11434", "allowSameTurnDraftAndSend": true,
           "somethingElse": 1})",
       [](auto& s) {
         // An unknown key such as somethingElse is skipped without spoiling the rest, whereas
         // "/api" and 5 were rejected above as base URLs.
         s.ollamaBaseUrl = "http://gpu-box:11434";
         s.allowSameTurnDraftAndSend = true;
       }},
      {R"({"modelWaitMinutes": 30})", [](auto& s) { s.modelWaitMinutes = 30; }},
      {R"({"modelWaitMinutes": 0})", [](auto&) {}},
      {R"({"modelWaitMinutes": 121})", [](auto&) {}},
      {R"({"modelWaitMinutes": 2.5})", [](auto&) {}},
      {R"({"modelWaitMinutes": "5"})", [](auto&) {}},
  };
  // For modelWaitMinutes, 30 is taken while 0, 121, the fraction 2.5 and the string "5" leave the
  // default.
  for (const auto& [stored, change] : cases) {
    SCOPED_TRACE(stored);
    ai::AiSettings expected = defaults;
    change(expected);
    // Parsed without exceptions, so "not json" reaches the reader as a non-object, which like the
    // array must yield the defaults.
    EXPECT_EQ(ai::aiSettingsFromJson(Json::parse(stored, nullptr, false)), expected);
  }
}

TEST(AiSettings, WhatIsSavedLoadsBackAndItsMembersAreKnown) {
  ai::AiSettings settings;
  settings.aiProvider = "openai";
  settings.openaiModel = "gpt-4.1";
  settings.thinking = "off";
  settings.modelWaitMinutes = 45;
  // Uses the type's conversion to Json; a new stored member changes the count of 10 and fails this
  // check until it is updated.
  const Json json = settings;
  EXPECT_EQ(json.size(), 10u);
  EXPECT_EQ(ai::aiSettingsFromJson(json), settings);
}

TEST(CreateLlmClient, MissingPiecesGiveAClientThatSaysWhatToDo) {
  const auto http = std::make_shared<net::CurlHttpClient>();
  ai::AiSettings openai;
  openai.aiProvider = "openai";
  ai::AiSettings managed;
  managed.aiProvider = "managed";
  const std::string code =
      std::string(ai::kAccessCodePrefix) + "abcdefghijklmnopqrstuvwxyz@ai.example";
  // Each missing piece gives a "not-set-up" client whose testConnection detail names the next
  // step, while dataDestination still reports where data would go.
  const struct {
    ai::AiSettings settings;
    std::optional<std::string> key;
    std::optional<std::string> code;
    const char* destination;
    std::string detail;
  } cases[] = {
      {openai, std::nullopt, std::nullopt, "openai",
       "OpenAI is selected but no API key is saved. Open AI settings and paste your key."},
      {openai, "sk-1", std::nullopt, "openai",
       "Open AI settings and confirm that email text may be sent to OpenAI."},
      {managed, std::nullopt, std::nullopt, "managed-service",
       "The Velmora AI service is selected but no access code is saved. Open AI settings and "
       "paste the access code you were given."},
      {managed, std::nullopt, "abc@service.example", "managed-service",
       "The first part of the access code is not valid. Check that it was copied completely. "
       "Open AI settings and paste the access code again."},
      {managed, std::nullopt, code, "managed-service",
       "Open AI settings and confirm that email text may be sent through the Velmora AI "
       "service."},
  };
  // A malformed code's own parse error is reused with a hint appended, and a valid code without
  // consent asks only for consent.
  for (const auto& [settings, key, code, destination, detail] : cases) {
    SCOPED_TRACE(detail);
    const auto client = ai::createLlmClient(settings, http, key, code);
    EXPECT_EQ(client->providerName(), "not-set-up");
    EXPECT_EQ(client->dataDestination(), destination);
    EXPECT_EQ(client->testConnection().detail, detail);
  }
}

TEST(CreateLlmClient, ConsentedBackEndsGetTheirRealClients) {
  const auto http = std::make_shared<net::CurlHttpClient>();
  ai::AiSettings openai;
  openai.aiProvider = "openai";
  openai.openaiConsent = true;
  ai::AiSettings compatible = openai;
  compatible.openaiBaseUrl = "https://gateway.example/v1";
  ai::AiSettings managed;
  managed.aiProvider = "managed";
  managed.managedConsent = true;
  const std::string code =
      std::string(ai::kAccessCodePrefix) + "abcdefghijklmnopqrstuvwxyz@ai.example";
  // Default settings give ollama on the user's own server, OpenAI's default address gives openai,
  // a custom base URL gives openai-compatible with destination "other", and managed is
  // openai-compatible sent to the managed service.
  const struct {
    ai::AiSettings settings;
    const char* provider;
    const char* destination;
  } cases[] = {
      {ai::AiSettings{}, "ollama", "user-own-server"},
      {openai, "openai", "openai"},
      {compatible, "openai-compatible", "other"},
      {managed, "openai-compatible", "managed-service"},
  };
  for (const auto& [settings, provider, destination] : cases) {
    // Every case gets the same key and code, so the provider setting and base URL, not which
    // secrets exist, choose the client.
    const auto client = ai::createLlmClient(settings, http, "sk-0123456789abcdefghijkl", code);
    EXPECT_EQ(client->providerName(), provider);
    EXPECT_EQ(client->dataDestination(), destination);
  }
}

}  // namespace
}  // namespace velmora::testing

#include "ai/ai_settings.hpp"

#include <gtest/gtest.h>

#include "ai/create_llm_client.hpp"
#include "net/curl_http_client.hpp"

namespace velmora::testing {
namespace {

TEST(AiSettings, AStoredRecordIsReadMemberByMember) {
  const ai::AiSettings defaults;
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
         s.thinking = "high";
         s.openaiConsent = true;
         s.model = "qwen3:8b";
       }},
      {R"({"ollamaBaseUrl": "/api", "openaiBaseUrl": 5})", [](auto&) {}},
      {R"({"ollamaBaseUrl": "http://gpu-box:11434", "allowSameTurnDraftAndSend": true,
           "somethingElse": 1})",
       [](auto& s) {
         s.ollamaBaseUrl = "http://gpu-box:11434";
         s.allowSameTurnDraftAndSend = true;
       }},
  };
  for (const auto& [stored, change] : cases) {
    SCOPED_TRACE(stored);
    ai::AiSettings expected = defaults;
    change(expected);
    EXPECT_EQ(ai::aiSettingsFromJson(Json::parse(stored, nullptr, false)), expected);
  }
}

TEST(AiSettings, WhatIsSavedLoadsBackAndItsMembersAreKnown) {
  ai::AiSettings settings;
  settings.aiProvider = "openai";
  settings.openaiModel = "gpt-4.1";
  settings.thinking = "off";
  const Json json = settings;
  EXPECT_EQ(json.size(), 9u);
  EXPECT_EQ(ai::aiSettingsFromJson(json), settings);
}

TEST(CreateLlmClient, MissingPiecesGiveAClientThatSaysWhatToDo) {
  const auto http = std::make_shared<net::CurlHttpClient>();
  ai::AiSettings openai;
  openai.aiProvider = "openai";
  ai::AiSettings managed;
  managed.aiProvider = "managed";
  const struct {
    ai::AiSettings settings;
    std::optional<std::string> key;
    std::optional<std::string> code;
    const char* destination;
    const char* detail;
  } cases[] = {
      {openai, std::nullopt, std::nullopt, "openai",
       "OpenAI is selected but no API key is saved. Open AI settings and paste your key."},
      {openai, "sk-1", std::nullopt, "openai",
       "Open AI settings and confirm that email text may be sent to OpenAI."},
      {managed, std::nullopt, std::nullopt, "managed-service",
       "The Velmora AI service is selected but no access code is saved. Open AI settings and "
       "paste the access code you were given."},
      {managed, std::nullopt, "tsly_abc@service.example", "managed-service",
       "Open AI settings and confirm that email text may be sent through the Velmora AI "
       "service."},
  };
  for (const auto& [settings, key, code, destination, detail] : cases) {
    SCOPED_TRACE(detail);
    const auto client = ai::createLlmClient(settings, http, key, code);
    EXPECT_EQ(client->providerName(), "not-set-up");
    EXPECT_EQ(client->dataDestination(), destination);
    EXPECT_EQ(client->testConnection().detail, detail);
  }
  EXPECT_EQ(ai::createLlmClient(ai::AiSettings{}, http, std::nullopt, std::nullopt)->providerName(),
            "ollama");
}

}  // namespace
}  // namespace velmora::testing

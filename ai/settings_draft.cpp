/*
 * Backs the AI settings dialog before anything is saved. It picks the credential that counts and
 * judges whether a draft may be saved. It also builds a short-lived client from the draft alone to
 * list models or test the connection. Each function branches the same way: "managed", "openai",
 * and anything else, which is handled by OllamaClient.
 */
#include "ai/settings_draft.hpp"

#include "ai/create_llm_client.hpp"
#include "base/text.hpp"

namespace velmora::ai {
namespace {

// Real keys are far longer; anything shorter is not worth asking a server about.
constexpr std::size_t kShortestKeyWorthListing = 20;

bool usesOpenAi(const AiSettings& settings) {
  return settings.aiProvider == "openai";
}

}  // namespace

std::optional<std::string> effectiveCredential(const std::optional<std::string>& typed,
                                               const std::optional<std::string>& saved) {
  if (typed) {
    const std::string trimmed(text::trim(*typed));
    // A typed text of only spaces falls back to the saved value, so an empty field keeps the saved
    // credential in effect.
    if (!trimmed.empty()) return trimmed;
  }
  return saved;
}

DraftCheck checkDraft(const SettingsDraft& draft) {
  const AiSettings& settings = draft.settings;
  DraftCheck check;
  if (settings.aiProvider == "managed") {
    if (draft.accessCode) check.accessCode = parseAccessCode(*draft.accessCode);
    // Saving the managed service needs both consent and a code that parses without error; no code
    // means no save.
    check.canSave = settings.managedConsent && check.accessCode && check.accessCode->ok();
    return check;
  }
  if (usesOpenAi(settings)) {
    // Here only a plain http address is checked. The other branch passes its address to
    // isInsecureRemoteUrl without this prefix test.
    check.insecureAddress = settings.openaiBaseUrl.starts_with("http://") &&
                            isInsecureRemoteUrl(settings.openaiBaseUrl);
    check.canSave = settings.openaiConsent && draft.apiKey.has_value();
    return check;
  }
  check.insecureAddress = isInsecureRemoteUrl(settings.ollamaBaseUrl);
  check.canSave = true;
  return check;
}

ModelList listDraftModels(const SettingsDraft& draft, std::shared_ptr<net::HttpClient> http) {
  const AiSettings& settings = draft.settings;
  // The managed service answers at once with an empty list and asks no server.
  if (settings.aiProvider == "managed") return {true, {}, ""};
  if (usesOpenAi(settings)) {
    // A key of fewer than 20 characters is never sent; the dialog shows a hint instead.
    if (!draft.apiKey || draft.apiKey->size() < kShortestKeyWorthListing) {
      return {false, {}, "paste your API key first"};
    }
    return OpenAiClient(std::move(http), openAiOptions(settings, *draft.apiKey, "")).listModels();
  }
  return OllamaClient(std::move(http), ollamaOptions(settings, "")).listModels();
}

ConnectionStatus testDraftConnection(const SettingsDraft& draft,
                                     std::shared_ptr<net::HttpClient> http) {
  const AiSettings& settings = draft.settings;
  if (settings.aiProvider == "managed") {
    if (!draft.accessCode) return {false, "Paste your access code first."};
    const ParsedAccessCode code = parseAccessCode(*draft.accessCode);
    if (!code.ok()) return {false, code.error};
    // The managed client's options come from the parsed code alone, not from the draft's settings.
    return OpenAiClient(std::move(http), managedServiceOptions(code)).testConnection();
  }
  if (usesOpenAi(settings)) {
    if (!draft.apiKey) return {false, "Paste your OpenAI API key first."};
    return OpenAiClient(std::move(http),
                        openAiOptions(settings, *draft.apiKey, settings.openaiModel))
        .testConnection();
  }
  return OllamaClient(std::move(http), ollamaOptions(settings, settings.model)).testConnection();
}

}  // namespace velmora::ai

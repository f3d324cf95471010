#pragma once

#include <memory>
#include <optional>
#include <string>

#include "ai/access_code.hpp"
#include "ai/ai_settings.hpp"
#include "ai/llm_client.hpp"
#include "net/http_client.hpp"

namespace velmora::ai {

// The AI settings dialog's values before they are saved: the draft record and the key and
// code that count (a typed one, trimmed, else the saved one).
struct SettingsDraft {
  AiSettings settings;
  std::optional<std::string> apiKey;
  std::optional<std::string> accessCode;
};

// The effective credential: the typed text when it is not blank, else the saved value.
std::optional<std::string> effectiveCredential(const std::optional<std::string>& typed,
                                               const std::optional<std::string>& saved);

// What the dialog shows about a draft without asking any server.
struct DraftCheck {
  std::optional<ParsedAccessCode> accessCode;  // the managed service with a code only
  bool insecureAddress = false;                // plain http outside the local network
  bool canSave = false;
};
DraftCheck checkDraft(const SettingsDraft& draft);

// The models the draft's server offers; the dialog's model choice. Never throws.
ModelList listDraftModels(const SettingsDraft& draft, std::shared_ptr<net::HttpClient> http);
// The draft's connection test with its current model. Never throws.
ConnectionStatus testDraftConnection(const SettingsDraft& draft,
                                     std::shared_ptr<net::HttpClient> http);

}  // namespace velmora::ai

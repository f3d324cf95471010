#pragma once

#include <optional>
#include <string>

namespace velmora::app {

// The operating system's secret store as the app sees it. The desktop program implements it
// over the Secret Service; tests use an in-memory one. Calls may block and may throw
// velmora::Error with a sentence for the user.
class SecretAccess {
 public:
  virtual ~SecretAccess() = default;
  virtual std::optional<std::string> read(const std::string& name) = 0;
  virtual void write(const std::string& name, const std::string& value) = 0;
  virtual void remove(const std::string& name) = 0;
};

// A credential the AI settings use: its secret name and the word messages use for it.
struct CredentialSlot {
  const char* secret;
  const char* what;
};

inline constexpr CredentialSlot kApiKeySlot{"openai.apikey", "API key"};
inline constexpr CredentialSlot kAccessCodeSlot{"managed.accesscode", "access code"};

// The trimmed value, or nothing when none is stored, it is blank or the read fails.
std::optional<std::string> loadCredential(SecretAccess& secrets, const CredentialSlot& slot);
// Stores the trimmed text; throws velmora::Error "The API key is empty." for blank text and
// passes on a failure of the store.
void saveCredential(SecretAccess& secrets, const CredentialSlot& slot, const std::string& text);
// Removes the secret; a failure is ignored.
void forgetCredential(SecretAccess& secrets, const CredentialSlot& slot);

}  // namespace velmora::app

#pragma once

#include <optional>
#include <string>

#include "host/secret_access.hpp"

namespace velmora::host {

// A model credential: its secret name and the word messages use for it.
struct CredentialSlot {
  const char* secret;
  const char* what;
};

inline constexpr CredentialSlot kApiKeySlot{"openai.apikey", "API key"};
inline constexpr CredentialSlot kAccessCodeSlot{"managed.accesscode", "access code"};

// The trimmed value, or nothing when none is stored, it is blank or the read fails (failures
// are swallowed: a credential that cannot be read counts as none).
std::optional<std::string> loadCredential(const SecretAccess& secrets, const CredentialSlot& slot);
// Stores the trimmed text. Blank text fails with Error "The API key is empty." (or "The access
// code is empty.") without touching the store; a failed write passes on its SecretError.
void saveCredential(const SecretAccess& secrets, const CredentialSlot& slot,
                    const std::string& text);
// Removes the secret; any failure is ignored.
void forgetCredential(const SecretAccess& secrets, const CredentialSlot& slot);

}  // namespace velmora::host

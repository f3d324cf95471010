/*
 * Reads, stores and removes model credentials through the secret interface, trimming the text on
 * both sides of the store.
 */
#include "host/credentials.hpp"

#include <exception>

#include "base/text.hpp"

namespace velmora::host {

std::optional<std::string> loadCredential(const SecretAccess& secrets, const CredentialSlot& slot) {
  try {
    const std::optional<std::string> stored = secrets.read(slot.secret);
    if (!stored) return std::nullopt;
    std::string value(text::trim(*stored));
    // A stored value of only whitespace reads as no credential.
    if (value.empty()) return std::nullopt;
    return value;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

void saveCredential(const SecretAccess& secrets, const CredentialSlot& slot,
                    const std::string& text) {
  const std::string value(text::trim(text));
  if (value.empty()) throw Error(std::string("The ") + slot.what + " is empty.");
  // Only reached with non-blank text, so this function never writes a blank entry.
  secrets.write(slot.secret, value);
}

void forgetCredential(const SecretAccess& secrets, const CredentialSlot& slot) {
  try {
    secrets.remove(slot.secret);
  } catch (const std::exception&) {
    // Forgetting is best effort.
  }
}

}  // namespace velmora::host

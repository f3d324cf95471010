/*
 * Reads, stores and removes one credential in a SecretAccess store under its slot's secret name,
 * trimming the value both ways. A failed read becomes "nothing stored" and a failed removal is
 * swallowed, while a save refuses blank text and lets store errors reach the caller.
 */
#include "app/secret_access.hpp"

#include <exception>

#include "base/error.hpp"
#include "base/text.hpp"

namespace velmora::app {

std::optional<std::string> loadCredential(SecretAccess& secrets, const CredentialSlot& slot) {
  try {
    const std::optional<std::string> stored = secrets.read(slot.secret);
    if (!stored) return std::nullopt;
    // A stored value that trims to nothing is treated like a missing one.
    std::string value(text::trim(*stored));
    if (value.empty()) return std::nullopt;
    return value;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

void saveCredential(SecretAccess& secrets, const CredentialSlot& slot, const std::string& text) {
  const std::string value(text::trim(text));
  if (value.empty()) throw Error(std::string("The ") + slot.what + " is empty.");
  secrets.write(slot.secret, value);
}

void forgetCredential(SecretAccess& secrets, const CredentialSlot& slot) {
  try {
    secrets.remove(slot.secret);
  } catch (const std::exception&) {
    // Forgetting is best effort; the shell forgets the value either way.
  }
}

}  // namespace velmora::app

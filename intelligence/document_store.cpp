/*
 * Keeps a conversation's named reference documents in a vector guarded by one mutex. add replaces
 * a document by exact name. resolve maps each requested name to a copy of a document, preferring
 * an exact match over a case-insensitive one.
 */
#include "intelligence/document_store.hpp"

#include <algorithm>

#include "base/text.hpp"

namespace velmora {
namespace {

const ReferenceDocument* findMatch(const std::vector<ReferenceDocument>& documents,
                                   const std::string& requested) {
  // The whole list is searched for an exact name first, so an exact match wins over an earlier
  // case-only match. With "Menu" stored before "menu", a request for "menu" resolves to the
  // second.
  const auto exact = std::find_if(documents.begin(), documents.end(),
                                  [&](const ReferenceDocument& d) { return d.name == requested; });
  if (exact != documents.end()) return &*exact;
  const auto loose = std::find_if(
      documents.begin(), documents.end(),
      [&](const ReferenceDocument& d) { return text::equalsIgnoreCase(d.name, requested); });
  return loose == documents.end() ? nullptr : &*loose;
}

}  // namespace

void DocumentStore::add(std::string name, std::string text) {
  std::lock_guard lock(mutex_);
  const auto existing = std::find_if(documents_.begin(), documents_.end(),
                                     [&](const ReferenceDocument& d) { return d.name == name; });
  if (existing != documents_.end()) {
    existing->text = std::move(text);
  } else {
    documents_.push_back({std::move(name), std::move(text)});
  }
}

bool DocumentStore::remove(const std::string& name) {
  std::lock_guard lock(mutex_);
  // Only exact names are removed; erase_if returns the count removed, so false means nothing
  // matched.
  return std::erase_if(documents_, [&](const ReferenceDocument& d) { return d.name == name; }) > 0;
}

std::vector<std::string> DocumentStore::names() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> names;
  names.reserve(documents_.size());
  for (const ReferenceDocument& document : documents_) names.push_back(document.name);
  return names;
}

DocumentResolution DocumentStore::resolve(const std::vector<std::string>& requestedNames) const {
  std::lock_guard lock(mutex_);
  DocumentResolution resolution;
  for (const std::string& requested : requestedNames) {
    if (const ReferenceDocument* match = findMatch(documents_, requested)) {
      // A copy, so the result stays valid after the lock is released and the store changes.
      resolution.found.push_back(*match);
    } else {
      resolution.missingNames.push_back(requested);
    }
  }
  return resolution;
}

}  // namespace velmora

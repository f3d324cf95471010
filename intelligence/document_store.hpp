#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "intelligence/reference_document.hpp"

namespace velmora {

struct DocumentResolution {
  std::vector<ReferenceDocument> found;   // in request order
  std::vector<std::string> missingNames;  // in request order
};

// The reference documents of one conversation, in the order they were first added. The
// conversation adds and removes while drafting may resolve, so every operation takes the lock.
class DocumentStore {
 public:
  // A name already present keeps its place and takes the new text.
  void add(std::string name, std::string text);
  bool remove(const std::string& name);
  std::vector<std::string> names() const;
  // Each requested name matches the document stored under exactly that name, else the first
  // one whose name equals it ignoring case; names that match nothing are missing.
  DocumentResolution resolve(const std::vector<std::string>& requestedNames) const;

 private:
  mutable std::mutex mutex_;
  std::vector<ReferenceDocument> documents_;
};

}  // namespace velmora

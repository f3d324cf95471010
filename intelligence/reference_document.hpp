#pragma once

#include <string>

#include "base/error.hpp"

namespace velmora {

// A file the user uploaded for the conversation, as plain text. Documents live in memory only.
struct ReferenceDocument {
  std::string name;  // the file's name as given, extension included; the key in its store
  std::string text;

  bool operator==(const ReferenceDocument&) const = default;
};

// A whole document or one chunk of it, as handed to the model.
struct DocumentPassage {
  std::string documentName;
  std::string text;

  bool operator==(const DocumentPassage&) const = default;
};

// A file that cannot be turned into text; what() is shown to the user unchanged.
class UnsupportedDocumentError : public Error {
 public:
  using Error::Error;
};

}  // namespace velmora

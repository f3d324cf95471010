#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "intelligence/reference_document.hpp"

namespace velmora {

inline constexpr std::size_t kDefaultPassageBudget = 6000;

// Chooses the passages of a set of documents that matter for a query, within a budget of
// characters. The documents are chunked and tokenized once here, so one selector serves every
// e-mail of a drafting step; select is const and may run on several threads at once.
class PassageSelector {
 public:
  PassageSelector(const std::vector<ReferenceDocument>& documents, std::size_t budget);

  // Every document whole while they fit the budget together; otherwise the best chunks by
  // BM25 that fit, the best one always, in document order.
  std::vector<DocumentPassage> select(std::string_view query) const;

 private:
  struct Chunk {
    std::size_t document = 0;  // the document's place in the list given
    std::string text;
    std::size_t length = 0;      // characters
    std::size_t tokenCount = 0;  // ranking terms
  };
  struct Posting {
    std::uint32_t chunk = 0;
    std::uint32_t frequency = 0;
  };

  void index(const std::vector<ReferenceDocument>& documents);
  std::uint32_t termId(std::string_view term);
  std::vector<double> scores(std::string_view query) const;

  std::size_t budget_;
  std::vector<DocumentPassage> wholeDocuments_;  // set when they fit the budget
  bool fitsWhole_ = false;
  std::vector<std::string> documentNames_;
  std::vector<Chunk> chunks_;  // in document order, then chunk order
  struct TermHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view term) const {
      return std::hash<std::string_view>{}(term);
    }
  };
  std::unordered_map<std::string, std::uint32_t, TermHash, std::equal_to<>> termIds_;
  std::vector<std::vector<Posting>> postings_;  // by term id, chunks in order
  double averageTokenCount_ = 1;
};

std::vector<DocumentPassage> selectPassages(const std::vector<ReferenceDocument>& documents,
                                            std::string_view query,
                                            std::size_t budget = kDefaultPassageBudget);

}  // namespace velmora

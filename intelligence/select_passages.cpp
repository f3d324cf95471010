/*
 * Picks the passages of reference documents that best match a query, within a character budget.
 * The constructor counts code points across all documents. If the total fits, the documents are
 * kept whole and no index is built. Otherwise index chunks each document, gives every distinct
 * token an id, and records per-term postings of chunk and frequency. select scores chunks with
 * BM25, greedily takes the best ones that fit, and returns them in document order. selectPassages
 * builds a one-off selector for a single query.
 */
#include "intelligence/select_passages.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "base/utf8.hpp"
#include "intelligence/chunk_document.hpp"
#include "intelligence/passage_tokens.hpp"

namespace velmora {
namespace {

// Repeated query tokens are kept once, in order of first appearance, so a word typed twice does
// not add its score twice.
std::vector<std::string> distinctTerms(std::string_view query) {
  std::vector<std::string> terms;
  std::unordered_set<std::string> seen;
  for (std::string& token : passageTokens(query)) {
    if (seen.insert(token).second) terms.push_back(std::move(token));
  }
  return terms;
}

}  // namespace

PassageSelector::PassageSelector(const std::vector<ReferenceDocument>& documents,
                                 std::size_t budget)
    : budget_(budget) {
  // The budget is compared in code points, not bytes. For example, documents of 4000 and 1500 code
  // points under a budget of 6000 total 5500, so both are returned whole.
  std::size_t total = 0;
  for (const ReferenceDocument& document : documents) {
    total += utf8::countCodePoints(document.text);
  }
  fitsWhole_ = total <= budget;
  if (fitsWhole_) {
    for (const ReferenceDocument& document : documents) {
      wholeDocuments_.push_back({document.name, document.text});
    }
  } else {
    index(documents);
  }
}

void PassageSelector::index(const std::vector<ReferenceDocument>& documents) {
  std::size_t totalTokens = 0;
  for (std::size_t d = 0; d < documents.size(); ++d) {
    // documentNames_ is filled only on this path. Chunk::document indexes into it.
    documentNames_.push_back(documents[d].name);
    for (DocumentChunk& chunk : chunkDocumentWithLengths(documents[d].text)) {
      // This is the position the chunk will take when it is pushed below, so postings can refer to
      // it before it exists.
      const auto chunkIndex = static_cast<std::uint32_t>(chunks_.size());
      std::size_t tokenCount = 0;
      // Chunks are indexed in order, so a term seen before in this chunk has it last.
      forEachPassageToken(chunk.text, [&](std::string_view token) {
        std::vector<Posting>& postings = postings_[termId(token)];
        // Postings for a term stay sorted by chunk with at most one entry per chunk. A posting
        // list's length is then the number of chunks that contain the term.
        if (!postings.empty() && postings.back().chunk == chunkIndex) {
          ++postings.back().frequency;
        } else {
          postings.push_back({chunkIndex, 1});
        }
        ++tokenCount;
      });
      totalTokens += tokenCount;
      chunks_.push_back({d, std::move(chunk.text), chunk.length, tokenCount});
    }
  }
  // The floor of 1 keeps the length ratio in scores finite even when the chunks have no tokens.
  if (!chunks_.empty()) {
    averageTokenCount_ =
        std::max(1.0, static_cast<double>(totalTokens) / static_cast<double>(chunks_.size()));
  }
}

// A new term's id is the current size of postings_, and an empty posting list is added for it, so
// ids always index postings_. The transparent hash lets a known term be found without building a
// std::string.
std::uint32_t PassageSelector::termId(std::string_view term) {
  const auto known = termIds_.find(term);
  if (known != termIds_.end()) return known->second;
  const auto id = static_cast<std::uint32_t>(postings_.size());
  termIds_.emplace(std::string(term), id);
  postings_.emplace_back();
  return id;
}

// BM25 with k1 = 1.2 and b = 0.75.
std::vector<double> PassageSelector::scores(std::string_view query) const {
  // Only chunks that contain at least one query term get a non-zero score. Query terms the index
  // has never seen are skipped.
  std::vector<double> scores(chunks_.size(), 0.0);
  const auto chunkCount = static_cast<double>(chunks_.size());
  for (const std::string& term : distinctTerms(query)) {
    const auto found = termIds_.find(term);
    if (found == termIds_.end()) continue;
    const std::vector<Posting>& postings = postings_[found->second];
    const auto documentFrequency = static_cast<double>(postings.size());
    // The argument of the logarithm is above 1, so idf is positive. With 10 chunks and a term
    // found in 2, idf = log(1 + 8.5 / 2.5) = log 4.4, about 1.48.
    const double idf =
        std::log(1 + (chunkCount - documentFrequency + 0.5) / (documentFrequency + 0.5));
    for (const Posting& posting : postings) {
      const auto frequency = static_cast<double>(posting.frequency);
      const auto length = static_cast<double>(chunks_[posting.chunk].tokenCount);
      // 2.2 is k1 + 1 and 0.25 is 1 - b. A term seen once in a chunk of average length adds 2.2 /
      // (1 + 1.2) = 1 times idf. Longer chunks and higher frequencies are damped.
      scores[posting.chunk] +=
          idf * frequency * 2.2 / (frequency + 1.2 * (0.25 + 0.75 * length / averageTokenCount_));
    }
  }
  return scores;
}

std::vector<DocumentPassage> PassageSelector::select(std::string_view query) const {
  // When the documents fit whole, they are returned as they are, whatever the query.
  if (fitsWhole_) return wholeDocuments_;
  if (chunks_.empty()) return {};
  const std::vector<double> score = scores(query);
  // Only chunks that match can be chosen after the first; with none, the first chunk is.
  std::vector<std::pair<double, std::uint32_t>> order;
  for (std::size_t i = 0; i < chunks_.size(); ++i) {
    // The scores are positive exactly for chunks that match a term, so only those become
    // candidates.
    if (score[i] > 0) order.emplace_back(score[i], static_cast<std::uint32_t>(i));
  }
  if (order.empty()) order.emplace_back(0.0, 0);
  // Equal scores keep document, then chunk order.
  std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
    // Higher scores come first, and equal scores keep the lower chunk index first.
    return a.first != b.first ? a.first > b.first : a.second < b.second;
  });

  std::vector<std::size_t> chosen;
  std::size_t used = 0;
  for (const auto& [candidateScore, candidate] : order) {
    // The first candidate is taken even if it alone exceeds the budget. Later ones are skipped
    // only when they would overflow, so a smaller chunk further down can still fill the gap. With
    // a budget of 6000 and candidate lengths 4000, 2500 and 1500, the first and third are taken.
    if (!chosen.empty() && used + chunks_[candidate].length > budget_) continue;
    chosen.push_back(candidate);
    used += chunks_[candidate].length;
  }
  // Sorting the indices restores reading order, because chunks_ is laid out by document and then
  // by chunk.
  std::sort(chosen.begin(), chosen.end());  // chunk indices follow document, then chunk order

  std::vector<DocumentPassage> passages;
  passages.reserve(chosen.size());
  for (const std::size_t index : chosen) {
    const Chunk& chunk = chunks_[index];
    passages.push_back({documentNames_[chunk.document], chunk.text});
  }
  return passages;
}

std::vector<DocumentPassage> selectPassages(const std::vector<ReferenceDocument>& documents,
                                            std::string_view query, std::size_t budget) {
  return PassageSelector(documents, budget).select(query);
}

}  // namespace velmora

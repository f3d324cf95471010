/*
 * Passage selection is timed over about 5 MB of generated reference text for 25 long e-mail
 * queries. One path builds a PassageSelector once and queries it for each e-mail. The other calls
 * selectPassages afresh for each e-mail, chunking and tokenizing every time. Two further
 * benchmarks time the index build and the queries separately. All text comes from fixed seeds, so
 * every run sees the same input.
 */
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "intelligence/select_passages.hpp"

namespace velmora {
namespace {

// This is split across five documents, so each one is about 1 MB (1,048,576 bytes).
constexpr std::size_t kDocumentBytes = 5u << 20;
constexpr std::size_t kEmails = 25;
constexpr std::size_t kBudget = 5000;

const std::vector<std::string>& vocabulary() {
  static const std::vector<std::string> words = [] {
    // The list includes a price, a percentage and two words with multi-byte UTF-8 characters, so
    // tokenizing meets more than plain ASCII letters.
    std::vector<std::string> made = {"the",         "and",           "for",      "delivery",
                                     "refund",      "price",         "$12.50",   "invoice",
                                     "warranty",    "3.5%",          "shipping", "policy",
                                     "caf\xC3\xA9", "Z\xC3\xBCrich", "order",    "contract"};
    // 3,000 generated terms make most words rare, so few passages share many words with a query.
    for (int i = 0; i < 3000; ++i) made.push_back("term" + std::to_string(i));
    return made;
  }();
  return words;
}

std::string paragraphText(std::mt19937& random, std::size_t length) {
  std::uniform_int_distribution<std::size_t> pick(0, vocabulary().size() - 1);
  std::string text;
  // Words are added until the length is reached, so the text can run past it by up to one word. A
  // request for 80 bytes gives at least 80.
  while (text.size() < length) {
    if (!text.empty()) text += ' ';
    text += vocabulary()[pick(random)];
  }
  return text;
}

// Five documents of about 1 MB each: paragraphs and list items of varied length.
std::vector<ReferenceDocument> documents() {
  std::mt19937 random(7);
  std::uniform_int_distribution<std::size_t> length(80, 900);
  std::vector<ReferenceDocument> made;
  for (int d = 0; d < 5; ++d) {
    std::string text;
    // Each document stops at the first paragraph that brings it to 1,048,576 bytes or more.
    for (int p = 0; text.size() < kDocumentBytes / 5; ++p) {
      // Every seventh paragraph (p = 0, 7, 14, and so on) starts as a list item, so each document
      // opens with one.
      text += (p % 7 == 0 ? "\n- " : "\n\n") + paragraphText(random, length(random));
    }
    made.push_back({"document" + std::to_string(d) + ".txt", std::move(text)});
  }
  return made;
}

std::vector<std::string> emailQueries() {
  std::mt19937 random(11);
  std::vector<std::string> queries;
  for (std::size_t i = 0; i < kEmails; ++i) {
    // Each query wraps about 2,500 bytes of random words between a fixed first and last line.
    queries.push_back("Question about my order\n" + paragraphText(random, 2500) +
                      "\nAnswer with the refund policy");
  }
  return queries;
}

// A drafting step: the documents are indexed once and every e-mail's passages chosen from them.
void BM_SelectPassagesFor25Emails(benchmark::State& state) {
  const std::vector<ReferenceDocument> docs = documents();
  const std::vector<std::string> queries = emailQueries();
  for (auto _ : state) {
    // The selector is built inside the loop, so indexing is timed along with the 25 selections.
    const PassageSelector selector(docs, kBudget);
    for (const std::string& query : queries) benchmark::DoNotOptimize(selector.select(query));
  }
}
BENCHMARK(BM_SelectPassagesFor25Emails)->Unit(benchmark::kMillisecond);

// For comparison: chunking and tokenizing again for every e-mail.
void BM_SelectPassagesFor25EmailsChunkingEachTime(benchmark::State& state) {
  const std::vector<ReferenceDocument> docs = documents();
  const std::vector<std::string> queries = emailQueries();
  for (auto _ : state) {
    for (const std::string& query : queries) {
      benchmark::DoNotOptimize(selectPassages(docs, query, kBudget));
    }
  }
}
// Only one iteration, because re-chunking for every e-mail is the slow path being compared.
BENCHMARK(BM_SelectPassagesFor25EmailsChunkingEachTime)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The two halves of a step: indexing the documents, and choosing passages for 25 e-mails.
void BM_IndexDocuments(benchmark::State& state) {
  const std::vector<ReferenceDocument> docs = documents();
  for (auto _ : state) {
    const PassageSelector selector(docs, kBudget);
    // Passing the selector's address keeps its construction from being optimized away.
    benchmark::DoNotOptimize(&selector);
  }
}
BENCHMARK(BM_IndexDocuments)->Unit(benchmark::kMillisecond);

void BM_SelectFor25EmailsFromAnIndex(benchmark::State& state) {
  const std::vector<ReferenceDocument> docs = documents();
  const std::vector<std::string> queries = emailQueries();
  const PassageSelector selector(docs, kBudget);
  for (auto _ : state) {
    for (const std::string& query : queries) benchmark::DoNotOptimize(selector.select(query));
  }
}
BENCHMARK(BM_SelectFor25EmailsFromAnIndex)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velmora

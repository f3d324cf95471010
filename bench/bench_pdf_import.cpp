/*
 * importDocument is timed on a 100-page text PDF. The test builder makes the PDF once, outside the
 * loop. Each page holds 45 lines numbered by page and line, so no two lines are the same.
 */
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "intelligence/import_document.hpp"
#include "tests/intelligence/pdf_builder.hpp"

namespace velmora {
namespace {

// A 100-page PDF of text: 45 lines of about 90 characters a page.
std::string hundredPagePdf() {
  std::vector<std::vector<std::string>> pages(100);
  for (std::size_t page = 0; page < pages.size(); ++page) {
    for (int line = 0; line < 45; ++line) {
      pages[page].push_back("Page " + std::to_string(page + 1) + ", line " +
                            std::to_string(line + 1) +
                            ": delivery is free over $50 and refunds take 14 days to arrive.");
    }
  }
  return testing::buildPdf(pages);
}

void BM_ImportHundredPagePdf(benchmark::State& state) {
  const std::string pdf = hundredPagePdf();
  // The same bytes are imported in every iteration under a .pdf name.
  for (auto _ : state) benchmark::DoNotOptimize(importDocument("report.pdf", pdf));
}
BENCHMARK(BM_ImportHundredPagePdf)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velmora

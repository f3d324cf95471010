// Goal: htmlToText followed by prepareMessageText reads a newsletter at 50 MB/s or more, in
// time linear in its size (8 MB at most ten times 1 MB), and hostile 1 MB inputs finish well
// under a second.
#include <benchmark/benchmark.h>

#include <string>

#include "mail/message/html_to_text.hpp"
#include "mail/message/prepare_message_text.hpp"
#include "mail_generator.hpp"

namespace velmora::bench {
namespace {

// Sizes here are in units of 1 << 20 bytes, which is 1,048,576.
constexpr std::size_t kMegabyte = 1 << 20;

// Appends whole copies of piece until the text is at least bytes long, so it may overshoot by up
// to piece.size() - 1, which the reserve covers; for example, a 12-byte piece repeated to 64 bytes
// gives six copies, 72 bytes. piece must be non-empty, or the loop never ends.
std::string repeatToSize(const std::string& piece, std::size_t bytes) {
  std::string text;
  text.reserve(bytes + piece.size());
  while (text.size() < bytes) text += piece;
  return text;
}

// Bytes processed counts only the input HTML, so the reported rate is HTML bytes pushed through
// both stages per second.
void runPipeline(benchmark::State& state, const std::string& html) {
  for (auto _ : state) benchmark::DoNotOptimize(prepareMessageText(htmlToText(html)));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * html.size()));
}

void BM_Newsletter(benchmark::State& state) {
  runPipeline(state, generateNewsletterHtml(static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_Newsletter)->Arg(kMegabyte)->Arg(8 * kMegabyte)->Unit(benchmark::kMillisecond);

void BM_Hostile(benchmark::State& state, const std::string& piece) {
  runPipeline(state, repeatToSize(piece, kMegabyte));
}
BENCHMARK_CAPTURE(BM_Hostile, run_of_less_than, std::string("<"))->Unit(benchmark::kMillisecond);
// Each repeated unit is "<!-- " followed by 72 bytes of paragraphs, so the 1 MB input opens a
// comment about every 77 bytes and never closes one.
BENCHMARK_CAPTURE(BM_Hostile, unclosed_comment, "<!-- " + repeatToSize("<p>text</p> ", 64))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Hostile, unclosed_script_tags, std::string("<script><li"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Hostile, quote_header_lines,
                  std::string("> On Mon, 3 Mar 2026 at 09:14, John Whitfield wrote:\n"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Hostile, near_miss_quote_headers,
                  "On " + std::string(240, 'x') + " wrote:\nFrom:\n-- Original --\n")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Hostile, run_of_hyphens, std::string("-"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Hostile, unterminated_references, std::string("&#1234567&amp"))
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velmora::bench

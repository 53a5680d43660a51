// Reading a large generated Word 97-2003 document: throughput in bytes of the input file.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "doc/parser.h"
#include "large_doc.h"

namespace {

// About 20,000 paragraphs.
const std::string& large_doc() {
  // 3 << 20 is 3,145,728 bytes of UTF-16 main text. The static builds the file once and reuses it
  // for every iteration and run.
  static const std::string bytes = quarn::bench::large_doc(std::size_t{3} << 20);
  return bytes;
}

void BM_DocParse(benchmark::State& state) {
  const std::string& bytes = large_doc();
  for (auto _ : state) {
    // Each iteration copies the input into a new vector for the parser, so the copy is timed
    // together with the parse.
    quarn::doc::DocParser parser{std::vector<std::uint8_t>(bytes.begin(), bytes.end())};
    auto doc = parser.parse();
    if (!doc) state.SkipWithError(doc.error().message().c_str());
    benchmark::DoNotOptimize(doc);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
  state.counters["input_MB"] = static_cast<double>(bytes.size()) / 1e6;
}
BENCHMARK(BM_DocParse)->Unit(benchmark::kMillisecond);

}  // namespace

// Reading a large generated Word 97-2003 document: throughput in bytes of the input file.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "doc/doc_builder.h"
#include "doc/parser.h"

namespace {

using namespace quarn::doc::testing;

// About 20,000 paragraphs: text with a bold word and a link field, every tenth a list item, every
// fiftieth followed by a 3x2 table.
const std::string& large_doc() {
  static const std::string bytes = [] {
    DocSpec spec;
    spec.styles = {{0, "Normal"}, {1, "heading 1"}};
    spec.lists = {{3, false, {{1, 0}}}};
    spec.overrides = {3};
    std::vector<std::string> para_sprms;
    for (int i = 0; i < 20000; ++i) {
      const auto start = static_cast<std::uint32_t>(spec.main.size());
      spec.main += u"Paragraph text with a ";
      spec.char_runs.push_back({static_cast<std::uint32_t>(spec.main.size()),
                                static_cast<std::uint32_t>(spec.main.size() + 4), bold()});
      spec.main += u"bold word and \x13 HYPERLINK \"https://example.com/page\" \x14" u"a link\x15 in the middle.\r";
      (void)start;
      para_sprms.push_back(i % 10 == 0 ? list(1, 0) : "");
      if (i % 50 == 49) {
        for (int r = 0; r < 3; ++r) {
          spec.main += u"cell one\x07" u"cell two\x07\x07";
          para_sprms.push_back(in_table());
          para_sprms.push_back(in_table());
          para_sprms.push_back(row_end());
        }
      }
    }
    spec.para_runs = paragraphs_of(spec.main, [&](std::size_t i) { return ParaRunSpec{0, 0, 0, para_sprms[i]}; });
    return build_doc(spec);
  }();
  return bytes;
}

void BM_DocParse(benchmark::State& state) {
  const std::string& bytes = large_doc();
  for (auto _ : state) {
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

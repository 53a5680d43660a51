// Reading a large generated word-processing document: throughput in bytes of the main part.
#include <benchmark/benchmark.h>

#include <string>

#include "container/ooxml_container.h"
#include "decode/xml_reader.h"
#include "docx/parser.h"
#include "heap_counter.h"
#include "large_docx.h"
#include "render/markdown.h"
#include "render/text.h"

namespace {

using quarn::bench::Sample;
using quarn::bench::sample;

void BM_DocxParse(benchmark::State& state) {
  const Sample& s = sample();
  for (auto _ : state) {
    // from_bytes is handed a fresh copy of the zip each iteration, so the copy, opening the
    // container and parsing are all inside the timed loop.
    auto package = quarn::container::OoxmlContainer::from_bytes(std::vector<std::uint8_t>(s.zip));
    auto parser = quarn::docx::DocxParser::from_container(std::move(*package));
    auto doc = parser->parse();
    if (!doc) state.SkipWithError(doc.error().message().c_str());
    benchmark::DoNotOptimize(doc);
  }
  // Throughput is counted in bytes of the uncompressed document part, not of the zip, so it
  // compares directly with BM_DocxTokenizeOnly.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.body_size));
}
BENCHMARK(BM_DocxParse)->Unit(benchmark::kMillisecond);

// Parses the sample once, outside any timed loop, so the render benchmarks time rendering alone.
quarn::model::Document parsed_sample() {
  auto package = quarn::container::OoxmlContainer::from_bytes(std::vector<std::uint8_t>(sample().zip));
  auto parser = quarn::docx::DocxParser::from_container(std::move(*package));
  return std::move(*parser->parse());
}

// Rendering the parsed document, in bytes of output; compare the time per iteration with the parse.
template <typename Render>
void docx_render(benchmark::State& state, Render render) {
  // The model is built before the loop and is const, so every iteration renders the same input.
  const quarn::model::Document doc = parsed_sample();
  std::size_t size = 0;
  for (auto _ : state) {
    auto out = render(doc);
    // Only the last iteration's size is kept, which is exact when every render gives the same
    // length. For example, a 40 MB output over 5 iterations reports 200 MB processed.
    size = out->size();
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
  state.counters["output_MB"] = static_cast<double>(size) / 1e6;
}

void BM_DocxMarkdown(benchmark::State& state) {
  docx_render(state, [](const quarn::model::Document& d) { return quarn::render::markdown::to_markdown(d, {}); });
}
BENCHMARK(BM_DocxMarkdown)->Unit(benchmark::kMillisecond);

void BM_DocxText(benchmark::State& state) {
  docx_render(state, [](const quarn::model::Document& d) { return quarn::render::text::to_text(d, {}); });
}
BENCHMARK(BM_DocxText)->Unit(benchmark::kMillisecond);

// Peak heap of parse + Markdown, from the package bytes in memory to the Markdown text, as a
// multiple of the document part's size ("peak_ratio").
void BM_DocxParseMarkdownPeak(benchmark::State& state) {
  const Sample& s = sample();
  std::size_t peak = 0, parse_peak = 0, model = 0;
  for (auto _ : state) {
    // The copy is made before counting starts, so allocating it is not counted; it is then moved
    // into from_bytes.
    std::vector<std::uint8_t> bytes(s.zip);
    quarn::bench::start_heap_count();
    {
      auto package = quarn::container::OoxmlContainer::from_bytes(std::move(bytes));
      auto parser = quarn::docx::DocxParser::from_container(std::move(*package));
      auto doc = parser->parse();
      if (!doc) state.SkipWithError(doc.error().message().c_str());
      // parse_peak is read before rendering, so it is the highest heap reached up to the end of
      // parsing. model is what the package, parser and model together still hold at that point.
      parse_peak = quarn::bench::peak_heap_bytes();
      model = quarn::bench::live_heap_bytes();
      auto md = quarn::render::markdown::to_markdown(*doc, {});
      benchmark::DoNotOptimize(md);
    }
    quarn::bench::stop_heap_count();
    peak = quarn::bench::peak_heap_bytes();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.body_size));
  state.counters["peak_MB"] = static_cast<double>(peak) / 1e6;
  state.counters["parse_peak_MB"] = static_cast<double>(parse_peak) / 1e6;
  state.counters["model_MB"] = static_cast<double>(model) / 1e6;
  // Example: a 96 MiB peak over a 33.6 MB part gives a ratio of about 3.0.
  state.counters["peak_ratio"] = static_cast<double>(peak) / static_cast<double>(s.body_size);
}
// One iteration is enough because the counters keep only the values from the last pass.
BENCHMARK(BM_DocxParseMarkdownPeak)->Unit(benchmark::kMillisecond)->Iterations(1);

// The tokenizer alone over the same part, for comparison.
void BM_DocxTokenizeOnly(benchmark::State& state) {
  const Sample& s = sample();
  auto package = quarn::container::OoxmlContainer::from_bytes(std::vector<std::uint8_t>(s.zip));
  // The part is inflated once, outside the loop, so only tokenizing is timed.
  auto text = package->read_xml("word/document.xml");
  for (auto _ : state) {
    quarn::decode::XmlReader reader(*text, quarn::decode::ReadSettings::Verbatim);
    std::size_t n = 0;
    for (;;) {
      auto ev = reader.next();
      // The loop stops at end of input or at the first reader error, so n counts only the events
      // before either.
      if (!ev || ev->kind == quarn::decode::XmlEventKind::Eof) break;
      ++n;
    }
    state.counters["events"] = static_cast<double>(n);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.body_size));
}
BENCHMARK(BM_DocxTokenizeOnly)->Unit(benchmark::kMillisecond);

}  // namespace

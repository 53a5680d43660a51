// Reading a large generated spreadsheet, and writing it as Markdown and JSON: throughput in bytes of
// the worksheet part for the parse, in bytes of output for the writers.
#include <benchmark/benchmark.h>

#include <string>

#include "container/ooxml_container.h"
#include "json/document_json.h"
#include "large_xlsx.h"
#include "render/markdown.h"
#include "xlsx/parser.h"

namespace {

using quarn::bench::sheet_sample;

quarn::Result<quarn::model::Document> parse_sample() {
  auto package = quarn::container::OoxmlContainer::from_bytes(std::vector<std::uint8_t>(sheet_sample().zip));
  if (!package) return tl::make_unexpected(package.error());
  auto parser = quarn::xlsx::XlsxParser::from_container(std::move(*package));
  if (!parser) return tl::make_unexpected(parser.error());
  return parser->parse();
}

void BM_XlsxParse(benchmark::State& state) {
  (void)sheet_sample();  // generated once, outside the timing
  for (auto _ : state) {
    auto doc = parse_sample();
    if (!doc) state.SkipWithError(doc.error().message().c_str());
    benchmark::DoNotOptimize(doc);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * sheet_sample().sheet_size));
}
BENCHMARK(BM_XlsxParse)->Unit(benchmark::kMillisecond);

template <typename Render>
void xlsx_render(benchmark::State& state, Render render) {
  auto doc = parse_sample();
  if (!doc) {
    state.SkipWithError(doc.error().message().c_str());
    return;
  }
  std::size_t size = 0;
  for (auto _ : state) {
    auto out = render(*doc);
    size = out->size();
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
  state.counters["output_MB"] = static_cast<double>(size) / 1e6;
}

void BM_XlsxMarkdown(benchmark::State& state) {
  xlsx_render(state, [](const quarn::model::Document& d) { return quarn::render::markdown::to_markdown(d, {}); });
}
BENCHMARK(BM_XlsxMarkdown)->Unit(benchmark::kMillisecond);

void BM_XlsxJson(benchmark::State& state) {
  xlsx_render(state, [](const quarn::model::Document& d) { return quarn::json::to_json(d, false); });
}
BENCHMARK(BM_XlsxJson)->Unit(benchmark::kMillisecond);

}  // namespace

// Reading a large generated spreadsheet, and writing it as Markdown and JSON: throughput in bytes of
// the worksheet part for the parse, in bytes of output for the writers; and a full-height sheet
// read and written as CSV through the C interface, with its peak heap.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "container/ooxml_container.h"
#include "heap_counter.h"
#include "json/document_json.h"
#include "large_xlsx.h"
#include "quarn.h"
#include "render/markdown.h"
#include "support/tall_sheet.h"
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

// A full-height sheet: 1,048,576 rows of ten single digits, deflated as a script writes it (some
// 35 MB), read through the C interface and written as CSV. Its peak heap is the figure to watch.
const std::vector<std::uint8_t>& full_height_sheet() {
  static const std::vector<std::uint8_t> zip =
      quarn::test_support::tall_sheet(1048576, quarn::test_support::SheetWriter::Script,
                                      [](std::uint32_t row, quarn::test_support::RowCells& out) {
                                        for (std::uint32_t col = 0; col < 10; ++col)
                                          out.emplace_back(col, std::to_string((row * 7 + col * 3) % 10));
                                      });
  return zip;
}

void BM_XlsxFullHeightCsv(benchmark::State& state) {
  const std::vector<std::uint8_t>& zip = full_height_sheet();
  std::size_t peak = 0, size = 0;
  for (auto _ : state) {
    quarn::bench::start_heap_count();
    QuarnDocument* doc = quarn_parse_bytes(zip.data(), zip.size());
    if (doc == nullptr) {
      state.SkipWithError(quarn_last_error());
      break;
    }
    char* csv = quarn_tables(doc, 0);
    size = csv != nullptr ? std::strlen(csv) : 0;
    quarn_free_string(csv);
    quarn_free_document(doc);
    quarn::bench::stop_heap_count();
    peak = quarn::bench::peak_heap_bytes();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
  state.counters["peak_MB"] = static_cast<double>(peak) / 1e6;
  state.counters["output_MB"] = static_cast<double>(size) / 1e6;
}
BENCHMARK(BM_XlsxFullHeightCsv)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

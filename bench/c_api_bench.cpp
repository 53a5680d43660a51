// Throughput of the writers on a large document built in code, through the C interface.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "ffi/handle.h"
#include "model/document.h"
#include "quarn.h"

namespace {

using namespace quarn::model;

// About 20 000 paragraphs of mixed formatting and 200 tables of 20 x 5 cells over 10 sections.
Document large_document() {
  // Ten sections of 2,000 paragraphs give 20,000 paragraphs. i % 50 == 0 makes 40 headings per
  // section, and i % 100 == 99 adds a table after paragraphs 99, 199, …, 1999, so there are 20
  // tables per section and 200 in all.
  Document doc;
  doc.metadata.title = "Benchmark document";
  for (std::size_t s = 0; s < 10; ++s) {
    Section section;
    section.index = s;
    for (int i = 0; i < 2000; ++i) {
      Paragraph p;
      TextRun plain;
      plain.text = "Lorem ipsum dolor sit amet, consectetur adipiscing elit ";
      p.runs.push_back(plain);
      TextRun bold;
      // The double quotes and the tab are characters that JSON output must escape, so the writers'
      // escaping paths run on every paragraph.
      bold.text = "sed do eiusmod \"tempor\" incididunt\t";
      bold.style.bold = true;
      p.runs.push_back(bold);
      TextRun link;
      link.text = "ut labore et dolore magna aliqua \xC3\xA9\xE2\x82\xAC.";
      link.hyperlink = "https://example.com/page";
      p.runs.push_back(link);
      if (i % 50 == 0) p.heading = HeadingLevel::H2;
      section.add_paragraph(std::move(p));
      if (i % 100 == 99) {
        Table t;
        for (int r = 0; r < 20; ++r) {
          Row row;
          // Cells are numbered row by row, so row 3, column 2 reads "cell 17" and the last cell of
          // each table reads "cell 99".
          for (int c = 0; c < 5; ++c) row.cells.push_back(Cell::with_text("cell " + std::to_string(r * 5 + c)));
          t.rows.push_back(std::move(row));
        }
        section.content.emplace_back(std::move(t));
      }
    }
    doc.add_section(std::move(section));
  }
  return doc;
}

QuarnDocument* shared_document() {
  // This is a function-local static, so the document is built and adopted on the first call,
  // before any timed loop starts, and all four benchmarks then share it.
  static QuarnDocument* doc = quarn::ffi::adopt_document(large_document());
  return doc;
}

// Runs `call` per iteration and reports output bytes per second.
template <typename Call>
void run_text(benchmark::State& state, Call call) {
  QuarnDocument* doc = shared_document();
  std::size_t bytes = 0;
  for (auto _ : state) {
    char* text = call(doc);
    if (text == nullptr) {
      // A null result ends the benchmark with the library's last error message, or with a generic
      // message when the library has set none.
      state.SkipWithError(quarn_last_error() != nullptr ? quarn_last_error() : "call failed");
      return;
    }
    // Output bytes are summed over all iterations, so SetBytesProcessed gets the total and the
    // framework reports bytes per second. Each string is measured before quarn_free_string
    // releases it.
    bytes += std::strlen(text);
    benchmark::DoNotOptimize(text);
    quarn_free_string(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

void BM_JsonCompact(benchmark::State& state) {
  run_text(state, [](QuarnDocument* d) { return quarn_to_json(d, 1); });
}
void BM_JsonPretty(benchmark::State& state) {
  run_text(state, [](QuarnDocument* d) { return quarn_to_json(d, 0); });
}
void BM_PlainText(benchmark::State& state) {
  run_text(state, [](QuarnDocument* d) { return quarn_plain_text(d); });
}
void BM_TablesCsv(benchmark::State& state) {
  run_text(state, [](QuarnDocument* d) { return quarn_tables(d, 0); });
}

BENCHMARK(BM_JsonCompact)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonPretty)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TablesCsv)->Unit(benchmark::kMillisecond);

}  // namespace

// Markdown and plain-text rendering throughput over a large generated document, in output bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "ffi/handle.h"
#include "model/document.h"
#include "quarn.h"
#include "render/markdown.h"
#include "render/text.h"
#include "support/sample_docx.h"
#include "support/zip_builder.h"

namespace {

using namespace quarn;

// Builds a run with its text and optional bold and italic. Every other style field keeps its
// default.
model::TextRun make_run(std::string text, bool bold = false, bool italic = false) {
  model::TextRun r;
  r.text = std::move(text);
  r.style.bold = bold;
  r.style.italic = italic;
  return r;
}

// About 60 000 blocks: headings, formatted paragraphs, list items and a table every 50 blocks.
const model::Document& document() {
  static const model::Document doc = [] {
    model::Document d;
    model::Section s;
    // The branch order matters here. i % 50 is tested first, so i = 0, 50, 100 and so on become
    // the 1200 tables even though they are also multiples of 10. The other multiples of 10 give
    // 4800 H2 headings, i % 7 of 0 or 1 gives numbered list items, and everything else becomes a
    // five-run paragraph.
    for (int i = 0; i < 60000; ++i) {
      const std::string n = std::to_string(i);
      if (i % 50 == 0) {
        model::Table t;
        for (int r = 0; r < 6; ++r) {
          model::Row row;
          row.is_header = r == 0;
          // Each table has six rows of four cells, and only row 0 is a header.
          for (int c = 0; c < 4; ++c) row.cells.push_back(model::Cell::with_text("cell " + n + "." + std::to_string(c)));
          t.rows.push_back(std::move(row));
        }
        s.content.emplace_back(std::move(t));
      } else if (i % 10 == 0) {
        model::Paragraph p = model::Paragraph::with_text("Heading number " + n);
        p.heading = model::HeadingLevel::H2;
        s.content.emplace_back(std::move(p));
      } else if (i % 7 < 2) {
        model::Paragraph p = model::Paragraph::with_text("List item " + n + " with a few words");
        // The third value is i % 7 + 1, so it is 1 or 2: i = 14 gives 1, and i = 15 gives 2.
        p.list_info = model::ListInfo{model::ListType::Numbered, 0, static_cast<std::uint32_t>(i % 7 + 1), {}};
        s.content.emplace_back(std::move(p));
      } else {
        model::Paragraph p;
        p.runs.push_back(make_run("Paragraph " + n + " with some ordinary running text, "));
        p.runs.push_back(make_run("a bold phrase", true));
        p.runs.push_back(make_run(" and "));
        p.runs.push_back(make_run("italic words", false, true));
        // Underscore, asterisk and brackets are special in Markdown, so every plain paragraph
        // passes them through the renderer.
        p.runs.push_back(make_run(" (snake_case, a*b, [x]) to fill the line."));
        s.content.emplace_back(std::move(p));
      }
    }
    // All 60,000 blocks go into a single section.
    d.sections.push_back(std::move(s));
    return d;
  }();
  return doc;
}

void BM_Markdown(benchmark::State& state) {
  const auto& d = document();
  std::size_t size = 0;
  for (auto _ : state) {
    auto md = render::markdown::to_markdown(d, {});
    // size keeps the length of the last output for the throughput figures.
    size = md->size();
    benchmark::DoNotOptimize(md);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
  state.counters["output_MB"] = static_cast<double>(size) / 1e6;
}
BENCHMARK(BM_Markdown)->Unit(benchmark::kMillisecond);

void BM_MarkdownStandardCleanup(benchmark::State& state) {
  const auto& d = document();
  render::RenderOptions o;
  // Renders the same document with the standard cleanup options, for comparison with BM_Markdown.
  o.cleanup_options = render::CleanupOptions::standard();
  std::size_t size = 0;
  for (auto _ : state) {
    auto md = render::markdown::to_markdown(d, o);
    size = md->size();
    benchmark::DoNotOptimize(md);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(BM_MarkdownStandardCleanup)->Unit(benchmark::kMillisecond);

void BM_Text(benchmark::State& state) {
  const auto& d = document();
  std::size_t size = 0;
  for (auto _ : state) {
    auto text = render::text::to_text(d, {});
    size = text->size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
  state.counters["output_MB"] = static_cast<double>(size) / 1e6;
}
BENCHMARK(BM_Text)->Unit(benchmark::kMillisecond);

// The sample word-processing package with its body repeated to about 8 MB of document XML.
const std::vector<std::uint8_t>& large_docx() {
  static const std::vector<std::uint8_t> bytes = [] {
    auto parts = quarn::test_support::sample_docx_parts();
    quarn::test_support::ZipBuilder zip;
    for (auto& [name, text] : parts) {
      if (name == "word/document.xml") {
        // Adding 8 skips the eight characters of "<w:body>". The repeated unit is everything from
        // there up to the first <w:sectPr>, which stays in place after the copies.
        std::size_t open = text.find("<w:body>") + 8;
        std::size_t close = text.find("<w:sectPr>");
        const std::string unit = text.substr(open, close - open);
        std::string body;
        while (body.size() < (8u << 20)) body += unit;
        text.replace(open, close - open, body);
      }
      zip.add_deflated(name, text);
    }
    return zip.build();
  }();
  return bytes;
}

void BM_SampleDocxParse(benchmark::State& state) {
  const auto& bytes = large_docx();
  for (auto _ : state) {
    // This goes through the C interface. Each iteration parses and then frees one document, so the
    // free is timed as well.
    QuarnDocument* doc = quarn_parse_bytes(bytes.data(), bytes.size());
    if (doc == nullptr) {
      state.SkipWithError(quarn_last_error());
      // On failure, the message from quarn_last_error is recorded and the benchmark ends.
      return;
    }
    quarn_free_document(doc);
  }
}
BENCHMARK(BM_SampleDocxParse)->Unit(benchmark::kMillisecond);

template <typename Call>
void docx_render(benchmark::State& state, Call call) {
  const auto& bytes = large_docx();
  // The document is parsed once before the loop, so only the render call and the freeing of its
  // string are timed.
  QuarnDocument* doc = quarn_parse_bytes(bytes.data(), bytes.size());
  if (doc == nullptr) {
    state.SkipWithError(quarn_last_error());
    return;
  }
  std::size_t size = 0;
  for (auto _ : state) {
    char* text = call(doc);
    // The returned string is measured with strlen and then released with quarn_free_string, so
    // each string is freed before the next call.
    size = std::strlen(text);
    quarn_free_string(text);
  }
  // The document is freed after the loop, once the last render has finished.
  quarn_free_document(doc);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
  state.counters["output_MB"] = static_cast<double>(size) / 1e6;
}

void BM_SampleDocxMarkdown(benchmark::State& state) {
  docx_render(state, [](QuarnDocument* d) { return quarn_to_markdown(d, 0); });
}
BENCHMARK(BM_SampleDocxMarkdown)->Unit(benchmark::kMillisecond);

void BM_SampleDocxText(benchmark::State& state) {
  docx_render(state, [](QuarnDocument* d) { return quarn_to_text(d); });
}
BENCHMARK(BM_SampleDocxText)->Unit(benchmark::kMillisecond);

}  // namespace

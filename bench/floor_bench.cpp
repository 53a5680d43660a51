// Whole conversions through the C interface, each set against a floor measured in the same run:
// inflating the parts the conversion must read. Every benchmark prints its time ratio and the peak
// heap of the conversion (as a multiple of the part or file it reads). Inputs are generated once,
// before the timed loop.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "container/ooxml_container.h"
#include "heap_counter.h"
#include "large_doc.h"
#include "large_docx.h"
#include "large_xlsx.h"
#include "ole/cfb_builder.h"
#include "quarn.h"
#include "support/sample_xlsx.h"
#include "support/zip_builder.h"
#include "xls/biff_builder.h"

namespace {

namespace ts = quarn::test_support;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// 200,000 rows of ten cells (three shared strings out of 100,000, integers, decimals, a date, a
// boolean), deflated as a spreadsheet program writes it.
struct Workbook {
  std::vector<std::uint8_t> zip;
  std::size_t sheet_size = 0;
  std::size_t strings_size = 0;
};

const Workbook& large_workbook() {
  static const Workbook w = [] {
    constexpr int kRows = 200000;
    constexpr int kStrings = 100000;
    std::string strings;
    strings.reserve(std::size_t{kStrings} * 40);
    for (int i = 0; i < kStrings; ++i) strings += "<si><t>Customer name " + std::to_string(i) + "</t></si>";
    std::string data = "<dimension ref=\"A1:J" + std::to_string(kRows) + "\"/><sheetData>";
    data.reserve(std::size_t{kRows} * 560);
    for (int row = 1; row <= kRows; ++row) {
      const std::string r = std::to_string(row);
      data += "<row r=\"" + r + "\" spans=\"1:10\">";
      auto cell = [&](int col, const char* attrs, const std::string& value) {
        data += "<c r=\"";
        data += quarn::bench::column_name(col);
        data += r;
        data += '"';
        data += attrs;
        data += "><v>";
        data += value;
        data += "</v></c>";
      };
      cell(0, " t=\"s\"", std::to_string(row % kStrings));
      cell(1, "", std::to_string(row * 7));
      cell(2, "", std::to_string(row) + ".125");
      cell(3, " s=\"1\"", std::to_string(40000 + row % 9000));
      cell(4, " t=\"s\"", std::to_string((row * 13) % kStrings));
      cell(5, "", std::to_string(row % 977));
      cell(6, "", std::to_string(row % 1000) + ".5");
      cell(7, " t=\"b\"", row % 2 ? "1" : "0");
      cell(8, " t=\"s\"", std::to_string((row * 31) % kStrings));
      cell(9, "", std::to_string(-1 - row % 313) + ".75");
      data += "</row>";
    }
    data += "</sheetData>";
    ts::PackageParts parts = ts::xlsx_parts({{"Data", data, {}}}, strings, ts::kDateStyles);
    Workbook out;
    ts::ZipBuilder builder;
    for (auto& [name, text] : parts) {
      if (name == "xl/worksheets/sheet1.xml") out.sheet_size = text.size();
      if (name == "xl/sharedStrings.xml") out.strings_size = text.size();
      builder.add_deflated(name, text);
    }
    out.zip = builder.build();
    return out;
  }();
  return w;
}

// The large generated word-processing package, every part deflated.
const std::vector<std::uint8_t>& deflated_docx() {
  static const std::vector<std::uint8_t> zip = [] {
    ts::ZipBuilder builder;
    for (auto& [name, text] : quarn::bench::sample_parts()) builder.add_deflated(name, text);
    return builder.build();
  }();
  return zip;
}

// One sheet of 65,000 rows of ten cells: shared strings (of 400), numbers, RK numbers and labels,
// in a compound file as a spreadsheet program writes it.
const std::string& large_xls_file() {
  static const std::string file = [] {
    using namespace quarn::xls::testing;
    std::vector<std::u16string> strings;
    for (int i = 0; i < 400; ++i) {  // one SST record, without CONTINUE
      const std::string n = std::to_string(i);
      strings.push_back(u"text " + std::u16string(n.begin(), n.end()));
    }
    std::string cells;
    for (std::uint32_t r = 0; r < 65000; ++r) {
      const auto row = static_cast<std::uint16_t>(r);
      cells += labelsst(row, 0, r % 400) + number(row, 1, r * 1.5) + rk(row, 2, (r << 2) | 2) +
               label8(row, 3, u"label text") + labelsst(row, 4, (r * 7) % 400) + number(row, 5, r / 3.0) +
               rk(row, 6, (r % 1000) << 2 | 2) + label8(row, 7, u"more text") + labelsst(row, 8, (r * 11) % 400) +
               number(row, 9, -0.25 * r);
    }
    const std::string stream = workbook8({{u"Data", cells}}, sst(strings));
    return quarn::ole::testing::build_cfb({{"Workbook", stream}}, 12).bytes;
  }();
  return file;
}

// About 30 MB of Word 97-2003 document.
const std::string& large_doc_file() {
  static const std::string bytes = quarn::bench::large_doc(std::size_t{28} << 20);
  return bytes;
}

// Inflates the named parts of `zip` once; the floor the conversions are set against.
void inflate_parts(const std::vector<std::uint8_t>& zip, std::initializer_list<std::string_view> parts) {
  auto package = quarn::container::OoxmlContainer::from_bytes(std::vector<std::uint8_t>(zip));
  for (std::string_view part : parts) {
    auto text = package->read_xml(part);
    benchmark::DoNotOptimize(text);
  }
}

// Parses `bytes` through the C interface and renders them with `render`; false on a failure.
template <typename Render>
bool convert(std::string_view bytes, Render render) {
  QuarnDocument* doc = quarn_parse_bytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  if (doc == nullptr) return false;
  char* out = render(doc);
  const bool ok = out != nullptr;
  benchmark::DoNotOptimize(out);
  quarn_free_string(out);
  quarn_free_document(doc);
  return ok;
}

// The peak heap of one call of `work`, in bytes.
template <typename Work>
std::size_t peak_of(Work work) {
  quarn::bench::start_heap_count();
  work();
  quarn::bench::stop_heap_count();
  return quarn::bench::peak_heap_bytes();
}

std::string_view as_text(const std::vector<std::uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

char* to_csv(QuarnDocument* d) { return quarn_tables(d, 0); }
char* to_markdown(QuarnDocument* d) { return quarn_to_markdown(d, 0); }

// A conversion timed against the inflate of `parts` in each iteration; `part_bytes` is what the
// parts inflate to, the measure of the peak.
template <typename Render>
void versus_inflate(benchmark::State& state, const std::vector<std::uint8_t>& zip,
                    std::initializer_list<std::string_view> parts, std::size_t part_bytes, Render render) {
  const std::size_t peak = peak_of([&] { convert(as_text(zip), render); });
  const std::size_t inflate_peak = peak_of([&] { inflate_parts(zip, parts); });
  double inflate = 0, conversion = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    inflate_parts(zip, parts);
    inflate += seconds_since(start);
    start = Clock::now();
    if (!convert(as_text(zip), render)) state.SkipWithError(quarn_last_error());
    conversion += seconds_since(start);
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["inflate_ms"] = inflate / n * 1e3;
  state.counters["convert_ms"] = conversion / n * 1e3;
  state.counters["time_ratio"] = conversion / inflate;
  state.counters["parts_MB"] = static_cast<double>(part_bytes) / 1e6;
  state.counters["file_MB"] = static_cast<double>(zip.size()) / 1e6;
  state.counters["inflate_peak_MB"] = static_cast<double>(inflate_peak) / 1e6;
  state.counters["peak_MB"] = static_cast<double>(peak) / 1e6;
  state.counters["peak_ratio"] = static_cast<double>(peak) / static_cast<double>(part_bytes);
}

// Inflating one part alone: the floor itself, for the cost of the buffer it is inflated into.
void inflate_loop(benchmark::State& state, const std::vector<std::uint8_t>& zip, std::string_view part) {
  auto package = quarn::container::OoxmlContainer::from_bytes(std::vector<std::uint8_t>(zip));
  std::size_t size = 0;
  for (auto _ : state) {
    auto text = package->read_xml(part);
    if (!text) {
      state.SkipWithError(text.error().message().c_str());
      return;
    }
    size = text->size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

void BM_InflateDocumentPart(benchmark::State& state) { inflate_loop(state, deflated_docx(), "word/document.xml"); }
BENCHMARK(BM_InflateDocumentPart)->Unit(benchmark::kMillisecond);

void BM_InflateWorksheetPart(benchmark::State& state) {
  inflate_loop(state, large_workbook().zip, "xl/worksheets/sheet1.xml");
}
BENCHMARK(BM_InflateWorksheetPart)->Unit(benchmark::kMillisecond);

// The workbook to CSV against inflating its worksheet and shared strings.
void BM_WorkbookCsvVsInflate(benchmark::State& state) {
  const Workbook& w = large_workbook();
  versus_inflate(state, w.zip, {"xl/worksheets/sheet1.xml", "xl/sharedStrings.xml"}, w.sheet_size + w.strings_size,
                 to_csv);
}
BENCHMARK(BM_WorkbookCsvVsInflate)->Unit(benchmark::kMillisecond)->Iterations(3);

// The large word-processing document to Markdown against inflating its document part.
void BM_DocxMarkdownVsInflate(benchmark::State& state) {
  versus_inflate(state, deflated_docx(), {"word/document.xml"}, quarn::bench::sample().body_size, to_markdown);
}
BENCHMARK(BM_DocxMarkdownVsInflate)->Unit(benchmark::kMillisecond)->Iterations(3);

// A legacy file converted whole: time per conversion, peak as a multiple of the file.
template <typename Render>
void legacy_conversion(benchmark::State& state, const std::string& file, Render render) {
  const std::size_t peak = peak_of([&] { convert(file, render); });
  for (auto _ : state) {
    if (!convert(file, render)) state.SkipWithError(quarn_last_error());
  }
  state.counters["file_MB"] = static_cast<double>(file.size()) / 1e6;
  state.counters["peak_MB"] = static_cast<double>(peak) / 1e6;
  state.counters["peak_ratio"] = static_cast<double>(peak) / static_cast<double>(file.size());
}

void BM_XlsCsv(benchmark::State& state) { legacy_conversion(state, large_xls_file(), to_csv); }
BENCHMARK(BM_XlsCsv)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DocMarkdown(benchmark::State& state) { legacy_conversion(state, large_doc_file(), to_markdown); }
BENCHMARK(BM_DocMarkdown)->Unit(benchmark::kMillisecond)->Iterations(3);

// Real word-processing files named in QUARN_BENCH_DOCX (paths separated by ':'), each parsed and
// rendered as Markdown in process, against inflating its document part. Skipped when unset.
std::vector<std::vector<std::uint8_t>> real_documents() {
  std::vector<std::vector<std::uint8_t>> out;
  const char* list = std::getenv("QUARN_BENCH_DOCX");
  if (list == nullptr) return out;
  std::string_view rest = list;
  while (!rest.empty()) {
    const std::size_t colon = rest.find(':');
    const std::string path(rest.substr(0, colon));
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    if (path.empty()) continue;
    if (auto bytes = quarn::container::read_file(path)) out.push_back(std::move(*bytes));
  }
  return out;
}

void BM_RealDocxMarkdown(benchmark::State& state) {
  static const std::vector<std::vector<std::uint8_t>> files = real_documents();
  if (files.empty()) {
    state.SkipWithError("set QUARN_BENCH_DOCX to real .docx files separated by ':'");
    return;
  }
  std::size_t part_bytes = 0, peak = 0;
  for (const auto& file : files) {
    auto package = quarn::container::OoxmlContainer::from_bytes(std::vector<std::uint8_t>(file));
    if (package) {
      if (auto text = package->read_xml("word/document.xml")) part_bytes += text->size();
    }
    peak = std::max(peak, peak_of([&] { convert(as_text(file), to_markdown); }));
  }
  double inflate = 0, conversion = 0;
  for (auto _ : state) {
    for (const auto& file : files) {
      auto start = Clock::now();
      inflate_parts(file, {"word/document.xml"});
      inflate += seconds_since(start);
      start = Clock::now();
      if (!convert(as_text(file), to_markdown)) state.SkipWithError(quarn_last_error());
      conversion += seconds_since(start);
    }
  }
  const auto n = static_cast<double>(state.iterations() * files.size());
  state.counters["files"] = static_cast<double>(files.size());
  state.counters["parts_MB"] = static_cast<double>(part_bytes) / 1e6;
  state.counters["inflate_ms_per_file"] = inflate / n * 1e3;
  state.counters["convert_ms_per_file"] = conversion / n * 1e3;
  state.counters["time_ratio"] = conversion / inflate;
  state.counters["peak_MB"] = static_cast<double>(peak) / 1e6;
}
BENCHMARK(BM_RealDocxMarkdown)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The document parts of the real files alone.
void BM_RealDocxInflate(benchmark::State& state) {
  static const std::vector<std::vector<std::uint8_t>> files = real_documents();
  if (files.empty()) {
    state.SkipWithError("set QUARN_BENCH_DOCX to real .docx files separated by ':'");
    return;
  }
  for (auto _ : state) {
    for (const auto& file : files) inflate_parts(file, {"word/document.xml"});
  }
}
BENCHMARK(BM_RealDocxInflate)->Unit(benchmark::kMillisecond);

}  // namespace

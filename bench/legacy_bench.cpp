// Reading large generated PowerPoint 97-2003 and Excel BIFF8 files: throughput in input bytes.
#include <benchmark/benchmark.h>

#include <string>

#include "ppt/parser.h"
#include "ppt/ppt_builder.h"
#include "xls/biff_builder.h"
#include "xls/parser.h"

namespace {

// 2000 slides, each a title, a ten-line body with a link, and a notes page.
const std::string& large_ppt() {
  // Built on the first call and kept for the rest of the process, so generating the file never
  // happens inside a timed loop.
  static const std::string file = [] {
    using namespace quarn::ppt::testing;
    std::vector<SlideSpec> slides;
    for (int i = 0; i < 2000; ++i) {
      std::u16string body;
      // Each of the ten lines ends in a carriage return, the last one included, so each body is 10
      // × 33 = 330 UTF-16 units.
      for (int line = 0; line < 10; ++line) body += u"Body line with a few words in it\r";
      slides.push_back({{},
                        {text_header(0), chars(u"Slide title"), text_header(1), chars(body), interactive(1),
                         text_interactive(0, 4)},
                        {text_header(2), chars(u"Notes for the speaker")}});
    }
    return presentation(slides, {hyperlink(1, u"https://example.com/")});
  }();
  return file;
}

// One sheet of 50000 rows: a shared string (of 300), a number, an RK number and a label per row.
const std::string& large_xls() {
  static const std::string stream = [] {
    using namespace quarn::xls::testing;
    std::vector<std::u16string> strings;
    // Since i % 26 gives only 26 distinct texts, the 300 entries repeat them: the first 14 letters
    // appear 12 times each and the other 12 appear 11 times each.
    for (int i = 0; i < 300; ++i) strings.push_back(u"shared string " + std::u16string(1, static_cast<char16_t>(u'a' + i % 26)));
    std::string cells;
    for (std::uint16_t r = 0; r < 50000; ++r) {
      // Each row gets four cells in columns 0 to 3. The RK value shifts the row up two bits and
      // sets bit 1, which in the RK encoding marks an integer with no division by 100. Row 7, for
      // example, encodes as 30.
      cells += labelsst(r, 0, r % 300) + number(r, 1, r * 1.5) + rk(r, 2, (static_cast<std::uint32_t>(r) << 2) | 2) +
               label8(r, 3, u"label text");
    }
    return workbook8({{u"Data", cells}}, sst(strings));
  }();
  return stream;
}

void BM_PptParse(benchmark::State& state) {
  const std::string& file = large_ppt();
  for (auto _ : state) {
    // The file is copied into a new vector on every iteration, so that copy is timed together with
    // the parse.
    auto doc = quarn::ppt::PptParser(std::vector<std::uint8_t>(file.begin(), file.end())).parse();
    if (!doc) state.SkipWithError(doc.error().message().c_str());
    benchmark::DoNotOptimize(doc);
  }
  // Throughput counts input bytes: the number of iterations times the size of the generated file.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
  state.counters["input_MB"] = static_cast<double>(file.size()) / 1e6;
}
BENCHMARK(BM_PptParse)->Unit(benchmark::kMillisecond);

void BM_XlsParse(benchmark::State& state) {
  const std::string& stream = large_xls();
  for (auto _ : state) {
    auto doc = quarn::xls::XlsParser(std::vector<std::uint8_t>(stream.begin(), stream.end())).parse();
    if (!doc) state.SkipWithError(doc.error().message().c_str());
    benchmark::DoNotOptimize(doc);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
  state.counters["input_MB"] = static_cast<double>(stream.size()) / 1e6;
}
BENCHMARK(BM_XlsParse)->Unit(benchmark::kMillisecond);

}  // namespace

// Package open, detection and part reads over a generated word-processing package.
#include <benchmark/benchmark.h>

#include <string>

#include "container/ooxml_container.h"
#include "detect/detect.h"
#include "support/zip_builder.h"

namespace {

using quarn::container::OoxmlContainer;

// About 8 MB of body XML plus 300 small parts, the body deflated.
const std::vector<std::uint8_t>& package() {
  static const std::vector<std::uint8_t> bytes = [] {
    std::string body = "<w:document><w:body>";
    // Numbered paragraphs are appended until the body reaches 8 MiB (8u << 20 = 8,388,608 bytes),
    // so the last paragraph can take it slightly past that size.
    for (int i = 0; body.size() < (8u << 20); ++i) {
      body += "<w:p><w:r><w:rPr><w:b/></w:rPr><w:t xml:space=\"preserve\">Paragraph " + std::to_string(i) +
              " with some ordinary running text.</w:t></w:r></w:p>";
    }
    body += "</w:body></w:document>";
    quarn::test_support::ZipBuilder b;
    b.add_deflated("[Content_Types].xml",
                   quarn::test_support::content_types_xml("word/document.xml", quarn::test_support::kDocxMainType));
    // These are 300 entries of 2000 repeated bytes each. They deflate to very little, so they add
    // far more to the entry count than to the archive size.
    for (int i = 0; i < 300; ++i) b.add_deflated("word/media/image" + std::to_string(i) + ".bin", std::string(2000, 'x'));
    b.add_deflated("word/document.xml", body);
    return b.build();
  }();
  return bytes;
}

void BM_OpenPackage(benchmark::State& state) {
  const auto& bytes = package();
  for (auto _ : state) {
    // The package is copied into a fresh vector on every iteration, so the copy is timed along
    // with from_bytes.
    auto c = OoxmlContainer::from_bytes(std::vector<std::uint8_t>(bytes));
    benchmark::DoNotOptimize(c);
  }
}
BENCHMARK(BM_OpenPackage);

void BM_ReadBodyPart(benchmark::State& state) {
  // The package is opened once, before the timed loop. Calling value() requires that open to
  // succeed.
  auto c = OoxmlContainer::from_bytes(std::vector<std::uint8_t>(package())).value();
  std::size_t size = 0;
  for (auto _ : state) {
    auto text = c.read_xml("word/document.xml");
    size = text->size();
    benchmark::DoNotOptimize(text);
  }
  // The byte count uses the body size from the last iteration.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(BM_ReadBodyPart);

void BM_DetectPackage(benchmark::State& state) {
  const auto& bytes = package();
  // detect_format reads the shared bytes directly, so no copy is made inside the loop.
  for (auto _ : state) benchmark::DoNotOptimize(quarn::detect::detect_format(bytes));
}
BENCHMARK(BM_DetectPackage);

}  // namespace

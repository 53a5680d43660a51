// Reading a large generated presentation: throughput in bytes of the slide parts, and the Markdown
// and JSON of the parsed document.
#include <benchmark/benchmark.h>

#include <array>
#include <string>
#include <vector>

#include "container/ooxml_container.h"
#include "json/document_json.h"
#include "pptx/parser.h"
#include "render/markdown.h"
#include "support/zip_builder.h"

namespace {

constexpr int kSlides = 2000;

// Holds the generated package along with the summed size of its slide XML, which BM_PptxParse
// reports as the bytes processed per iteration.
struct Deck {
  std::vector<std::uint8_t> zip;
  std::size_t slide_bytes = 0;
};

// Builds a relationships part. Each (Id, type, target) triple becomes one Relationship whose Type
// is the type appended to the officeDocument relationships namespace; for example, "image" gives
// .../relationships/image.
std::string rels(const std::vector<std::array<std::string, 3>>& list) {
  std::string s = R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
  for (const auto& [id, type, target] : list)
    s += "<Relationship Id=\"" + id + "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/" +
         type + "\" Target=\"" + target + "\"/>";
  return s + "</Relationships>";
}

// Slides with a title, a body of bulleted points with emphasis and links, a table and a picture;
// every slide has notes and shares one layout and master.
const Deck& deck() {
  // Built on the first call only, so zip compression never enters a timed loop.
  static const Deck d = [] {
    const std::string ns =
        R"( xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")";
    quarn::test_support::ZipBuilder zip;
    Deck out;
    std::string list;
    std::vector<std::array<std::string, 3>> pres;
    // Slides are numbered from 1. The value n names the slide part, its rels part, its notes part
    // and its rId in the presentation.
    for (int i = 1; i <= kSlides; ++i) {
      const std::string n = std::to_string(i);
      std::string tree = R"(<p:sp><p:nvSpPr><p:cNvPr id="2" name="Title"/><p:cNvSpPr/><p:nvPr><p:ph type="title"/></p:nvPr></p:nvSpPr><p:spPr/><p:txBody><a:bodyPr/><a:p><a:r><a:rPr lang="en-US"/><a:t>Slide )" +
                         n + R"( of the quarterly review</a:t></a:r></a:p></p:txBody></p:sp>)";
      tree += R"(<p:sp><p:nvSpPr><p:cNvPr id="3" name="Body"/><p:cNvSpPr/><p:nvPr><p:ph idx="1"/></p:nvPr></p:nvSpPr><p:spPr/><p:txBody><a:bodyPr/><a:lstStyle/>)";
      for (int k = 0; k < 8; ++k) {
        // lvl cycles through 0, 1 and 2 over the eight points. Each point has a bold label, a
        // plain run with an escaped ampersand, and a run linked through rId3.
        tree += R"(<a:p><a:pPr lvl=")" + std::to_string(k % 3) +
                R"("/><a:r><a:rPr lang="en-US" b="1"/><a:t>Point )" + std::to_string(k) +
                R"(:</a:t></a:r><a:r><a:rPr lang="en-US"/><a:t> revenue grew &amp; costs fell across the regions we track</a:t></a:r>)"
                R"(<a:r><a:rPr lang="en-US"><a:hlinkClick r:id="rId3"/></a:rPr><a:t>details</a:t></a:r></a:p>)";
      }
      tree += "</p:txBody></p:sp>";
      tree += R"(<p:graphicFrame><a:graphic><a:graphicData><a:tbl><a:tblGrid><a:gridCol w="1"/><a:gridCol w="1"/></a:tblGrid>)";
      // Four rows of two cells each. The second cell holds r * 1000 + i, so slide 7 row 2 shows
      // 2007, which keeps cell text distinct across slides.
      for (int r = 0; r < 4; ++r)
        tree += R"(<a:tr h="1"><a:tc><a:txBody><a:bodyPr/><a:p><a:r><a:t>Region )" + std::to_string(r) +
                R"(</a:t></a:r></a:p></a:txBody><a:tcPr/></a:tc><a:tc><a:txBody><a:bodyPr/><a:p><a:r><a:t>)" +
                std::to_string(r * 1000 + i) + "</a:t></a:r></a:p></a:txBody><a:tcPr/></a:tc></a:tr>";
      tree += "</a:tbl></a:graphicData></a:graphic></p:graphicFrame>";
      // The picture points at rId2, which every slide's rels part maps to the one shared
      // ../media/logo.png.
      tree += R"(<p:pic><p:nvPicPr><p:cNvPr id="5" name="Logo" descr="Company logo"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr><p:blipFill><a:blip r:embed="rId2"/></p:blipFill><p:spPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="914400" cy="914400"/></a:xfrm></p:spPr></p:pic>)";
      const std::string slide = "<p:sld" + ns + "><p:cSld><p:spTree>" + tree + "</p:spTree></p:cSld></p:sld>";
      // Only the slide XML is counted here; rels parts, notes parts and shared parts are not
      // included in slide_bytes.
      out.slide_bytes += slide.size();
      zip.add_deflated("ppt/slides/slide" + n + ".xml", slide);
      zip.add_deflated("ppt/slides/_rels/slide" + n + ".xml.rels",
                       rels({{"rId1", "slideLayout", "../slideLayouts/slideLayout1.xml"},
                             {"rId2", "image", "../media/logo.png"},
                             {"rId3", "hyperlink", "https://example.com/details"},
                             {"rId4", "notesSlide", "../notesSlides/notesSlide" + n + ".xml"}}));
      zip.add_deflated("ppt/notesSlides/notesSlide" + n + ".xml",
                       "<p:notes" + ns + R"(><p:cSld><p:spTree><p:sp><p:txBody><a:p><a:r><a:t>Remember to mention slide )" +
                           n + "</a:t></a:r></a:p></p:txBody></p:sp></p:spTree></p:cSld></p:notes>");
      // Slide ids start at 256 (255 + 1) and rise by one per slide. The r:id here has to match the
      // rId n entry pushed into pres on the next line.
      list += "<p:sldId id=\"" + std::to_string(255 + i) + "\" r:id=\"rId" + n + "\"/>";
      pres.push_back({"rId" + n, "slide", "slides/slide" + n + ".xml"});
    }
    // The shared parts are stored with add, while the per-slide parts use add_deflated.
    zip.add("[Content_Types].xml", quarn::test_support::content_types_xml("ppt/presentation.xml",
                                                                        quarn::test_support::kPptxMainType));
    zip.add("ppt/presentation.xml", "<p:presentation" + ns + "><p:sldIdLst>" + list + "</p:sldIdLst></p:presentation>");
    zip.add("ppt/_rels/presentation.xml.rels", rels(pres));
    zip.add("ppt/slideLayouts/slideLayout1.xml",
            "<p:sldLayout" + ns + R"(><p:cSld><p:spTree><p:sp><p:nvSpPr><p:nvPr><p:ph type="title"/></p:nvPr></p:nvSpPr><p:txBody><a:p><a:r><a:t>Click to add title</a:t></a:r></a:p></p:txBody></p:sp></p:spTree></p:cSld></p:sldLayout>)");
    zip.add("ppt/slideLayouts/_rels/slideLayout1.xml.rels", rels({{"rId1", "slideMaster", "../slideMasters/slideMaster1.xml"}}));
    zip.add("ppt/slideMasters/slideMaster1.xml",
            "<p:sldMaster" + ns + R"(><p:cSld><p:spTree/></p:cSld><p:txStyles><p:bodyStyle><a:lvl1pPr><a:buChar char="-"/></a:lvl1pPr></p:bodyStyle></p:txStyles></p:sldMaster>)");
    // The literal is 26 bytes. The explicit length is needed because the literal contains zero
    // bytes, and the const char* constructor would stop at the first one.
    zip.add("ppt/media/logo.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10\0\0\0\x10\x08\x02\0\0\0", 26));
    out.zip = zip.build();
    return out;
  }();
  return d;
}

// Parses the deck once for the render benchmarks. Each result is dereferenced without a check, so
// this requires both the open and the parse to succeed.
quarn::model::Document parsed() {
  auto package = quarn::container::OoxmlContainer::from_bytes(std::vector<std::uint8_t>(deck().zip));
  auto parser = quarn::pptx::PptxParser::from_container(std::move(*package));
  return std::move(*parser->parse());
}

void BM_PptxParse(benchmark::State& state) {
  const Deck& d = deck();
  for (auto _ : state) {
    // The zip is copied and reopened on each iteration, so opening the container and setting up
    // the parser are timed together with parse.
    auto package = quarn::container::OoxmlContainer::from_bytes(std::vector<std::uint8_t>(d.zip));
    auto parser = quarn::pptx::PptxParser::from_container(std::move(*package));
    // The loop stops at the first setup failure instead of timing further iterations.
    if (!parser) {
      state.SkipWithError(parser.error().message().c_str());
      break;
    }
    auto doc = parser->parse();
    if (!doc) state.SkipWithError(doc.error().message().c_str());
    benchmark::DoNotOptimize(doc);
  }
  // Throughput is the number of iterations times the uncompressed slide XML bytes, not times the
  // zip size.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * d.slide_bytes));
  state.counters["slide_MB"] = static_cast<double>(d.slide_bytes) / 1e6;
}
BENCHMARK(BM_PptxParse)->Unit(benchmark::kMillisecond);

template <typename Render>
void pptx_render(benchmark::State& state, Render render) {
  // The document is parsed before the loop, so only rendering is timed.
  const quarn::model::Document doc = parsed();
  std::size_t size = 0;
  for (auto _ : state) {
    auto out = render(doc);
    // size keeps the length of the last output, which the throughput and output_MB figures below
    // use.
    size = out->size();
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
  state.counters["output_MB"] = static_cast<double>(size) / 1e6;
}

void BM_PptxMarkdown(benchmark::State& state) {
  pptx_render(state, [](const quarn::model::Document& d) { return quarn::render::markdown::to_markdown(d, {}); });
}
BENCHMARK(BM_PptxMarkdown)->Unit(benchmark::kMillisecond);

void BM_PptxJson(benchmark::State& state) {
  pptx_render(state, [](const quarn::model::Document& d) { return quarn::json::to_json(d, false); });
}
BENCHMARK(BM_PptxJson)->Unit(benchmark::kMillisecond);

}  // namespace

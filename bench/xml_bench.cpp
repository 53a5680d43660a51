// XML pull parser throughput over a generated WordprocessingML body, and compound-file stream reads.
#include <benchmark/benchmark.h>

#include <string>

#include "decode/text.h"
#include "decode/xml_reader.h"
#include "ole/cfb_builder.h"
#include "ole/compound_file.h"

namespace {

using namespace quarn::decode;

// About 16 MB of body XML with the usual mix of properties, runs, references and bookmarks.
const std::string& body() {
  // The body is built on the first call only, as a function-local static, so its generation stays
  // outside every timed loop and all the benchmarks below share one string.
  static const std::string text = [] {
    std::string x =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:document "
        "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>";
    // Whole paragraphs are appended until the text reaches 16 MiB (16u << 20 = 16,777,216 bytes),
    // so it ends a little past that, plus the closing tags.
    for (int i = 0; x.size() < (16u << 20); ++i) {
      // The paragraph number goes into the text and into both bookmark ids, so no two paragraphs
      // are byte for byte the same.
      const std::string n = std::to_string(i);
      // Each paragraph mixes attributes, empty elements, a preserved-space w:t holding &amp;, a
      // second w:t holding two &#x2019; references, and a bookmark pair, so the reader meets each
      // of these kinds of markup on every paragraph.
      x += "<w:p w:rsidR=\"00A1B2C3\" w:rsidRDefault=\"00A1B2C3\"><w:pPr><w:pStyle w:val=\"Heading1\"/>"
           "<w:spacing w:before=\"120\" w:after=\"240\"/><w:jc w:val=\"both\"/></w:pPr><w:r><w:rPr><w:b/>"
           "<w:i w:val=\"0\"/><w:sz w:val=\"24\"/><w:rFonts w:ascii=\"Calibri\" w:hAnsi=\"Calibri\"/></w:rPr>"
           "<w:t xml:space=\"preserve\">Paragraph number " +
           n +
           " with some ordinary running text, a &amp; b, and more words to fill the line. </w:t></w:r>"
           "<w:r><w:t>Second run &#x2019;quoted&#x2019; text.</w:t></w:r><w:bookmarkStart w:id=\"" +
           n + "\" w:name=\"_Toc\"/><w:bookmarkEnd w:id=\"" + n + "\"/></w:p>\n";
    }
    x += "</w:body></w:document>";
    return x;
  }();
  return text;
}

// Events are counted until Eof or the first failed next(); a failure ends the pass quietly, yet
// the bytes-processed figure still counts the whole body for each iteration.
void tokenize(benchmark::State& state, ReadSettings settings) {
  const std::string& text = body();
  for (auto _ : state) {
    // A fresh reader on each iteration restarts at the first byte, and its construction is part of
    // the measured time.
    XmlReader reader(text, settings);
    std::size_t events = 0;
    for (;;) {
      auto ev = reader.next();
      if (!ev || ev->kind == XmlEventKind::Eof) break;
      ++events;
    }
    benchmark::DoNotOptimize(events);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// The two tokenize benchmarks differ only in the ReadSettings value given to the reader, so their
// gap is the cost of that setting alone.
void BM_TokenizeTrimmed(benchmark::State& state) { tokenize(state, ReadSettings::Trimmed); }
BENCHMARK(BM_TokenizeTrimmed)->Unit(benchmark::kMillisecond);

void BM_TokenizeVerbatim(benchmark::State& state) { tokenize(state, ReadSettings::Verbatim); }
BENCHMARK(BM_TokenizeVerbatim)->Unit(benchmark::kMillisecond);

// What a reader does: match elements, look up an attribute on each, collect the text of w:t.
void BM_ReadLikeAReader(benchmark::State& state) {
  const std::string& text = body();
  for (auto _ : state) {
    XmlReader reader(text, ReadSettings::Verbatim);
    std::string out;
    std::string buffer;
    std::size_t values = 0;
    // in_text is true only between a w:t start tag and the next end tag of any kind, which in this
    // body is the w:t's own content.
    bool in_text = false;
    for (;;) {
      auto ev = reader.next();
      if (!ev || ev->kind == XmlEventKind::Eof) break;
      switch (ev->kind) {
        case XmlEventKind::Start:
        case XmlEventKind::Empty:
          // Every start or empty element carrying w:val is counted, e.g. pStyle, jc, i and sz in
          // each paragraph.
          if (ev->attr("w:val")) ++values;
          // An empty w:t leaves in_text false, since it has no content to collect.
          in_text = ev->kind == XmlEventKind::Start && ev->name == "w:t";
          break;
        case XmlEventKind::End: in_text = false; break;
        case XmlEventKind::Text:
          // buffer is declared outside the event loop and passed on every call, so one object
          // serves all the Text events of a pass.
          if (in_text) out += normalize_line_endings(ev->text, buffer);
          break;
        case XmlEventKind::Ref:
          // References inside w:t are appended by name through append_general_ref, e.g. the &amp;
          // in the first run and both &#x2019; in the second.
          if (in_text) append_general_ref(out, ev->name);
          break;
        default: break;
      }
    }
    benchmark::DoNotOptimize(out);
    benchmark::DoNotOptimize(values);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadLikeAReader)->Unit(benchmark::kMillisecond);

// Open a compound file of about 8 MB and read its main stream whole.
void BM_CompoundFileRead(benchmark::State& state) {
  // The compound file is built once, as a static: an 8 MiB WordDocument stream (8u << 20 bytes of
  // 'w') and a 3000-byte 1Table, so only opening and reading are timed.
  static const quarn::ole::testing::CfbLayout layout = quarn::ole::testing::build_cfb(
      {{"WordDocument", std::string(8u << 20, 'w')}, {"1Table", std::string(3000, 't')}});
  for (auto _ : state) {
    auto file = quarn::ole::CompoundFile::open(layout.bytes);
    auto data = file->read_stream("/WordDocument");
    benchmark::DoNotOptimize(data);
  }
  // Throughput is taken over the size of the whole compound file, not only the stream that is
  // read.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * layout.bytes.size()));
}
BENCHMARK(BM_CompoundFileRead)->Unit(benchmark::kMillisecond);

}  // namespace

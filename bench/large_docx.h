// The large generated word-processing package the reading and memory benchmarks share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "support/sample_docx.h"
#include "support/zip_builder.h"

namespace quarn::bench {

namespace ts = quarn::test_support;
// Target body size in MiB. The generator loop stops once the body reaches kBodyMB << 20 bytes,
// which is 33,554,432 for 32.
inline constexpr std::size_t kBodyMB = 32;

// About 32 MB of body XML: headings, formatted paragraphs, numbered list items, hyperlinks and
// 3x3 tables with a header row and a vertical merge. Stored, so the figure is the reader's own.
struct Sample {
  std::vector<std::uint8_t> zip;
  // Byte length of the final word/document.xml text, taken from the same parts that are zipped.
  // The benchmarks divide throughput and peak by it.
  std::size_t body_size = 0;
};

// The parts of the sample package, by name.
inline const ts::PackageParts& sample_parts() {
  static const ts::PackageParts parts = [] {
    std::string body;
    // The running text varies as prose does, so the part compresses about as much as a real one.
    static constexpr const char* kWords[] = {"ordinary", "running", "text", "of", "a", "paragraph", "with", "the",
                                             "report", "figures", "quarter", "market", "growth", "and", "in",
                                             "customers", "service", "annual", "plan", "results", "for", "to"};
    // A fixed seed and a linear congruential step give the same word sequence on every run. Bits
    // 16 and up of the seed pick one of the 22 words.
    std::uint32_t seed = 12345;
    auto words = [&](int count) {
      std::string out;
      for (int w = 0; w < count; ++w) {
        seed = seed * 1103515245u + 12345u;
        out += kWords[(seed >> 16) % std::size(kWords)];
        out += w % 9 == 8 ? ", " : " ";
      }
      return out;
    };
    auto para = [&] {
      // Each paragraph has a styled run of seven varied words, a bold italic run, a run with an
      // escaped ampersand and a hyperlink run. The hyperlink's rId9 is mapped to an external
      // target in the relationships set below.
      return "<w:p><w:pPr><w:pStyle w:val=\"BodyText\"/><w:jc w:val=\"both\"/></w:pPr><w:r><w:rPr><w:rFonts w:ascii=\"Arial\"/>"
             "<w:sz w:val=\"22\"/></w:rPr><w:t xml:space=\"preserve\">" + words(7) + "</w:t></w:r>"
        "<w:r><w:rPr><w:b/><w:i/></w:rPr><w:t>bold italic</w:t></w:r><w:r><w:t xml:space=\"preserve\"> words &amp; a </w:t></w:r>"
        "<w:hyperlink r:id=\"rId9\"><w:r><w:rPr><w:rStyle w:val=\"Hyperlink\"/></w:rPr><w:t>link</w:t></w:r></w:hyperlink></w:p>";
    };
    const std::string item =
        "<w:p><w:pPr><w:pStyle w:val=\"ListParagraph\"/><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/></w:numPr></w:pPr>"
        "<w:r><w:t>A list item</w:t></w:r></w:p>";
    auto cell = [](const std::string& text, const std::string& props) {
      return "<w:tc><w:tcPr><w:tcW w:w=\"3000\" w:type=\"dxa\"/>" + props + "</w:tcPr><w:p><w:r><w:t>" + text + "</w:t></w:r></w:p></w:tc>";
    };
    // A header row and two body rows. The first column's vMerge restart in row two is continued by
    // the empty cell in row three.
    const std::string table =
        "<w:tbl><w:tblPr><w:tblStyle w:val=\"TableGrid\"/></w:tblPr><w:tblGrid><w:gridCol w:w=\"3000\"/><w:gridCol w:w=\"3000\"/><w:gridCol w:w=\"3000\"/></w:tblGrid>"
        "<w:tr><w:trPr><w:tblHeader/></w:trPr>" + cell("Name", "") + cell("Value", "") + cell("Note", "") + "</w:tr>"
        "<w:tr>" + cell("alpha", "<w:vMerge w:val=\"restart\"/>") + cell("1", "") + cell("first", "") + "</w:tr>"
        "<w:tr>" + cell("", "<w:vMerge/>") + cell("2", "") + cell("second", "") + "</w:tr></w:tbl>";
    // Each pass adds a heading, four paragraphs, three list items and a table. The size check runs
    // only between passes, so the body ends slightly above the target.
    for (int i = 0; body.size() < (kBodyMB << 20); ++i) {
      body += "<w:p><w:pPr><w:pStyle w:val=\"Heading1\"/></w:pPr><w:r><w:t>Section " + std::to_string(i) + "</w:t></w:r></w:p>";
      for (int k = 0; k < 4; ++k) body += para();
      for (int k = 0; k < 3; ++k) body += item;
      body += table;
    }
    // The document part and its relationships are replaced inside the standard sample parts. The
    // other parts are kept, so styles, numbering and footnotes stay referenced.
    ts::PackageParts parts = ts::sample_docx_parts();
    for (auto& [name, text] : parts)
      if (name == "word/document.xml") text = ts::word_document(body);
    for (auto& [name, text] : parts)
      if (name == "word/_rels/document.xml.rels")
        text = ts::relationships_xml({{"rId1", "styles", "styles.xml"}, {"rId2", "numbering", "numbering.xml"},
                                      {"rId3", "footnotes", "footnotes.xml"}, {"rId9", "hyperlink", "https://example.com/", true}});
    return parts;
  }();
  return parts;
}

inline const Sample& sample() {
  // Built once; body_size is read from sample_parts, the same parts that make_zip packs.
  static const Sample s = [] {
    Sample out;
    for (const auto& [name, text] : sample_parts())
      if (name == "word/document.xml") out.body_size = text.size();
    out.zip = ts::make_zip(sample_parts());
    return out;
  }();
  return s;
}

}  // namespace quarn::bench

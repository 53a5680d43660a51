// Word bodies read in pieces, down to one byte at a time through a one-byte window, give the document
// (or the error) that reading them whole gives: real files, and built documents with the references,
// pictures and faults the passes over the main part see.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "docx/parser.h"
#include "support/read_in_pieces.h"
#include "support/sample_docx.h"
#include "support/zip_builder.h"

namespace quarn::docx {
namespace {

const container::PartStreaming kPieces[] = {{0, 1, 1}, {0, 5, 3}, {0, 0, decode::XmlReader::kWindowBytes}};

void expect_read_alike(const std::vector<std::uint8_t>& zip) {
  test_support::expect_read_alike<DocxParser>(zip, kPieces);
}

TEST(BodyPieces, RealFilesReadAlike) { test_support::expect_real_files_read_alike<DocxParser>(".docx", kPieces); }

TEST(BodyPieces, BuiltDocumentsReadAlike) {
  const std::string body =
      "<w:p><w:pPr><w:sectPr><w:headerReference w:type=\"default\" r:id=\"rId7\"/></w:sectPr></w:pPr>"
      "<w:r><w:t>Section one</w:t></w:r></w:p>"
      "<w:p><w:r><w:drawing><wp:inline><wp:docPr id=\"1\" name=\"P\" descr=\"Alt text\"/><a:graphic><a:graphicData>"
      "<a:blip r:embed=\"rId9\"/></a:graphicData></a:graphic></wp:inline></w:drawing></w:r></w:p>"
      "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>cell &amp; more</w:t></w:r></w:p><w:tbl><w:tr><w:tc><w:p><w:r><w:t>inner"
      "</w:t></w:r></w:p></w:tc></w:tr></w:tbl></w:tc></w:tr></w:tbl>"
      "<w:p><w:r><w:t xml:space=\"preserve\"> spaced  </w:t></w:r><w:r><w:footnoteReference w:id=\"1\"/></w:r></w:p>"
      "<w:sectPr><w:footerReference w:type=\"default\" r:id=\"rId7\"/></w:sectPr>";
  const std::string background =
      "<w:background w:color=\"FFFFFF\"><v:background id=\"bg\"><v:fill r:id=\"rId9\" type=\"frame\"/>"
      "</v:background></w:background>";
  auto document = [&](const std::string& inner, const std::string& before_body = "") {
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:document ") +
           test_support::kWordNamespaces + ">" + before_body + "<w:body>" + inner + "</w:body></w:document>";
  };
  struct Case {
    const char* name;
    std::string main;
    bool damage = false;
  };
  const Case cases[] = {
      {"references, pictures, tables, background", document(body, background)},
      {"byte order mark", "\xEF\xBB\xBF" + document(body, background)},
      {"utf-16", test_support::utf16le_with_mark(document(body))},
      {"invalid utf-8 far on", document(body + "<w:p><w:r><w:t>\xE9</w:t></w:r></w:p>")},
      // Texts longer than the window, with references, a lone "&", line ends and a character cut
      // anywhere: the parts of each text join into its one run.
      {"long texts", document(body + "<w:p><w:r><w:t>one two&amp;three\r\nfour &#x41;&#66; five & six\r\r\n\xC3\xA9"
                                     "\xE2\x82\xAC seven</w:t><w:t>eight\r</w:t></w:r><w:r><w:delText>gone text"
                                     "</w:delText></w:r></w:p><w:p><w:r><w:t>" + std::string(300, 'x') +
                                     "</w:t></w:r></w:p>")},
      {"mismatched end tag", document(body + "<w:p></w:r>")},
      {"cut off inside a paragraph", document(body).substr(0, 700)},
      {"checksum", document(body, background), true},
      // Whole, the part's own failures come before any fault in its XML.
      {"mismatched end tag, then bad bytes", document("<w:p></w:r>" + body + "<w:p><w:r><w:t>\xE9</w:t></w:r></w:p>")},
      {"mismatched end tag and checksum", document("<w:p></w:r>" + body), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::PackageParts parts = test_support::sample_docx_parts();
    test_support::ZipBuilder zip;
    for (auto& [name, text] : parts) {
      if (name == "word/document.xml") text = c.main;
      if (name == "word/_rels/document.xml.rels") {
        text = test_support::relationships_xml({{"rId1", "styles", "styles.xml"},
                                                {"rId3", "footnotes", "footnotes.xml"},
                                                {"rId7", "header", "header1.xml"},
                                                {"rId9", "image", "media/image1.png"}});
      }
      zip.add(name, text);
      if (name == "word/document.xml" && c.damage) zip.last().corrupt_crc = true;
    }
    zip.add("word/header1.xml", std::string("<w:hdr ") + test_support::kWordNamespaces +
                                    "><w:p><w:r><w:t>Head</w:t></w:r></w:p></w:hdr>");
    zip.add("word/media/image1.png", "not a picture");
    expect_read_alike(zip.build());
  }
}

}  // namespace
}  // namespace quarn::docx

// Word-processing packages built in code and taken through the C interface: Markdown under an option
// record, JSON, plain text and tables, and md4c's HTML rendering of Markdown.
#pragma once

#include <md4c-html.h>

#include <string>
#include <utility>
#include <vector>

#include "quarn.h"
#include "support/sample_docx.h"
#include "support/zip_builder.h"

namespace quarn::docx_markdown {

namespace ts = quarn::test_support;

inline std::string part(const std::string& root, const std::string& inner) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><" + root + " " + ts::kWordNamespaces + ">" + inner + "</" + root + ">";
}

// The parts of a document whose body is `body`; the styles, numbering and footnotes parts are added
// when their content is given, and the relationships name them and `links` (external hyperlinks).
struct DocxSource {
  DocxSource(std::string body_xml, std::string styles_xml = "", std::string numbering_xml = "", std::string footnotes_xml = "",
             std::vector<ts::SampleRel> link_rels = {})
      : body(std::move(body_xml)),
        styles(std::move(styles_xml)),
        numbering(std::move(numbering_xml)),
        footnotes(std::move(footnotes_xml)),
        links(std::move(link_rels)) {}

  std::string body;
  std::string styles;
  std::string numbering;
  std::string footnotes;
  std::vector<ts::SampleRel> links;

  std::vector<std::uint8_t> bytes() const {
    ts::PackageParts parts = {{"[Content_Types].xml", ts::kWordContentTypes},
                              {"_rels/.rels", ts::kWordPackageRels},
                              {"word/document.xml", ts::word_document(body)}};
    std::vector<ts::SampleRel> rels = links;
    if (!styles.empty()) {
      parts.emplace_back("word/styles.xml", part("w:styles", styles));
      rels.push_back({"rIdStyles", "styles", "styles.xml"});
    }
    if (!numbering.empty()) {
      parts.emplace_back("word/numbering.xml", part("w:numbering", numbering));
      rels.push_back({"rIdNumbering", "numbering", "numbering.xml"});
    }
    if (!footnotes.empty()) {
      parts.emplace_back("word/footnotes.xml", part("w:footnotes", footnotes));
      rels.push_back({"rIdFootnotes", "footnotes", "footnotes.xml"});
    }
    if (!rels.empty()) parts.emplace_back("word/_rels/document.xml.rels", ts::relationships_xml(rels));
    return ts::make_zip(parts);
  }
};

inline std::string take(char* s) {
  std::string out = s ? s : "<null>";
  quarn_free_string(s);
  return out;
}

// What a call gives for the parsed document: `render` is called with the document handle.
template <typename Render>
std::string with_document(const DocxSource& source, Render render) {
  const std::vector<std::uint8_t> zip = source.bytes();
  QuarnDocument* doc = quarn_parse_bytes(zip.data(), zip.size());
  if (!doc) return std::string("<parse failed: ") + (quarn_last_error() ? quarn_last_error() : "") + ">";
  std::string out = render(doc);
  quarn_free_document(doc);
  return out;
}

// Markdown of the document: the flag word 0 when `options` is empty, else the option record.
inline std::string markdown(const DocxSource& source, const std::string& options = "") {
  return with_document(source, [&](QuarnDocument* doc) {
    return take(options.empty() ? quarn_to_markdown(doc, 0) : quarn_to_markdown_with_options(doc, options.c_str()));
  });
}

// md4c's HTML for Markdown, with pipe tables and strike-through as the renderer writes them.
inline std::string html(const std::string& md) {
  std::string out;
  md_html(
      md.data(), static_cast<MD_SIZE>(md.size()),
      [](const MD_CHAR* t, MD_SIZE n, void* u) { static_cast<std::string*>(u)->append(t, n); }, &out,
      MD_FLAG_TABLES | MD_FLAG_STRIKETHROUGH, 0);
  return out;
}

inline std::string run(const std::string& text, const std::string& props = "") {
  return "<w:r>" + (props.empty() ? std::string() : "<w:rPr>" + props + "</w:rPr>") + "<w:t xml:space=\"preserve\">" + text + "</w:t></w:r>";
}
inline std::string deleted_run(const std::string& text) {
  return "<w:r><w:delText xml:space=\"preserve\">" + text + "</w:delText></w:r>";
}
inline std::string ins(const std::string& runs) { return "<w:ins w:id=\"1\" w:author=\"A\">" + runs + "</w:ins>"; }
inline std::string del(const std::string& runs) { return "<w:del w:id=\"2\" w:author=\"A\">" + runs + "</w:del>"; }
inline std::string para(const std::string& runs, const std::string& props = "") {
  return "<w:p>" + (props.empty() ? std::string() : "<w:pPr>" + props + "</w:pPr>") + runs + "</w:p>";
}
inline std::string cell(const std::string& paragraphs, const std::string& props = "") {
  return "<w:tc>" + (props.empty() ? std::string() : "<w:tcPr>" + props + "</w:tcPr>") + paragraphs + "</w:tc>";
}
inline std::string row(const std::string& cells, bool header = false) {
  return std::string("<w:tr>") + (header ? "<w:trPr><w:tblHeader/></w:trPr>" : "") + cells + "</w:tr>";
}
inline std::string table(const std::string& rows) { return "<w:tbl><w:tblPr/><w:tblGrid/>" + rows + "</w:tbl>"; }

}  // namespace quarn::docx_markdown

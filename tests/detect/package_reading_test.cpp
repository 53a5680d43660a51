// Packages that differ from the usual ones only in how they are written: parts found through their
// relationships, elements under other prefixes or ISO Strict namespaces, text in CDATA sections. Each
// reads as the usual package does, through the dispatch.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "detect/dispatch.h"
#include "support/zip_builder.h"

namespace quarn::detect {
namespace {

using Parts = std::vector<std::pair<std::string, std::string>>;

constexpr std::string_view kTypes = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
constexpr std::string_view kStrictTypes = "http://purl.oclc.org/ooxml/officeDocument/relationships/";

constexpr std::string_view kW = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr std::string_view kStrictW = "http://purl.oclc.org/ooxml/wordprocessingml/main";
constexpr std::string_view kS = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr std::string_view kStrictS = "http://purl.oclc.org/ooxml/spreadsheetml/main";
constexpr std::string_view kR = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr std::string_view kStrictR = "http://purl.oclc.org/ooxml/officeDocument/relationships";
constexpr std::string_view kP = "http://schemas.openxmlformats.org/presentationml/2006/main";
constexpr std::string_view kStrictP = "http://purl.oclc.org/ooxml/presentationml/main";
constexpr std::string_view kA = "http://schemas.openxmlformats.org/drawingml/2006/main";
constexpr std::string_view kStrictA = "http://purl.oclc.org/ooxml/drawingml/main";

std::string s(std::string_view v) { return std::string(v); }

struct Rel {
  std::string id;
  std::string type;  // the name after the relationship type prefix
  std::string target;
};

std::string rels(std::string_view type_prefix, const std::vector<Rel>& list) {
  std::string out = R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
  for (const Rel& r : list)
    out += "<Relationship Id=\"" + r.id + "\" Type=\"" + s(type_prefix) + r.type + "\" Target=\"" + r.target + "\"/>";
  return out + "</Relationships>";
}

// ---- Word ----

// A Word package whose main part is `main` with the given text, found through "_rels/.rels".
Parts word(std::string_view main, std::string document, std::string_view types = kTypes, Parts more = {}) {
  Parts parts = {{"[Content_Types].xml", test_support::content_types_xml(main, test_support::kDocxMainType)},
                 {"_rels/.rels", rels(types, {{"rId1", "officeDocument", s(main)}})},
                 {s(main), std::move(document)}};
  for (auto& p : more) parts.push_back(std::move(p));
  return parts;
}

std::string w_document(std::string_view ns, const std::string& body) {
  return "<w:document xmlns:w=\"" + s(ns) + "\" xmlns:r=\"" + s(kR) + "\"><w:body>" + body + "</w:body></w:document>";
}

std::string w_para(const std::string& text) { return "<w:p><w:r><w:t>" + text + "</w:t></w:r></w:p>"; }

std::string w_note_ref(std::string_view id) {
  return "<w:p><w:r><w:t>Body</w:t></w:r><w:r><w:footnoteReference w:id=\"" + s(id) + "\"/></w:r></w:p>";
}

std::string footnotes(std::string_view ns, std::string_view text) {
  return "<w:footnotes xmlns:w=\"" + s(ns) + "\"><w:footnote w:id=\"1\">" + w_para(s(text)) + "</w:footnote></w:footnotes>";
}

// ---- Excel ----

// A workbook at `book` with one sheet at `sheet_part` (named relative to the workbook by `sheet_target`),
// shared strings at `strings_part` and the workbook's date setting.
struct Book {
  std::string book = "xl/workbook.xml";
  std::string sheet_target = "worksheets/sheet1.xml";
  std::string sheet_part = "xl/worksheets/sheet1.xml";
  std::string strings_target = "sharedStrings.xml";
  std::string strings_part = "xl/sharedStrings.xml";
  std::string_view types = kTypes;
  std::string_view ns = kS;
  std::string_view r_ns = kR;
  std::string prefix;  // the SpreadsheetML prefix with its ":", or empty for the default namespace
  std::string workbook_pr;
  std::string after_sheets;
  std::string shared_strings;
  std::string cells;
  std::string styles;
};

Parts excel(const Book& b) {
  const std::string x = b.prefix;
  const std::string xmlns = x.empty() ? "xmlns" : "xmlns:" + x.substr(0, x.size() - 1);
  auto root = [&](std::string_view name, const std::string& inner) {
    return "<" + x + s(name) + " " + xmlns + "=\"" + s(b.ns) + "\" xmlns:ns=\"" + s(b.r_ns) + "\">" + inner + "</" + x +
           s(name) + ">";
  };
  std::vector<Rel> book_rels = {{"rId1", "worksheet", b.sheet_target}, {"rId2", "sharedStrings", b.strings_target}};
  Parts parts = {
      {"[Content_Types].xml", test_support::content_types_xml(b.book, test_support::kXlsxMainType)},
      {"_rels/.rels", rels(b.types, {{"rId1", "officeDocument", b.book}})},
      {b.book, root("workbook", b.workbook_pr + "<" + x + "sheets><" + x + "sheet name=\"S\" sheetId=\"1\" ns:id=\"rId1\"/></" +
                                    x + "sheets>" + b.after_sheets)},
      {b.sheet_part, root("worksheet", "<" + x + "sheetData>" + b.cells + "</" + x + "sheetData>")},
      {b.strings_part, root("sst", b.shared_strings)},
  };
  if (!b.styles.empty()) {
    book_rels.push_back({"rId3", "styles", "styles.xml"});
    const std::size_t slash = b.book.rfind('/');
    parts.emplace_back((slash == std::string::npos ? "" : b.book.substr(0, slash + 1)) + "styles.xml",
                       root("styleSheet", b.styles));
  }
  const std::size_t slash = b.book.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : b.book.substr(0, slash + 1);
  const std::string file = slash == std::string::npos ? b.book : b.book.substr(slash + 1);
  parts.emplace_back(folder + "_rels/" + file + ".rels", rels(b.types, book_rels));
  return parts;
}

// ---- PowerPoint ----

// A presentation at `main` with one slide at `slide_part` (named relative to it by `slide_target`).
Parts deck(std::string_view main, std::string_view slide_target, std::string_view slide_part, const std::string& slide,
           std::string_view types = kTypes, std::string_view p_ns = kP) {
  const std::size_t slash = main.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : s(main.substr(0, slash + 1));
  const std::string file = slash == std::string::npos ? s(main) : s(main.substr(slash + 1));
  return {{"[Content_Types].xml", test_support::content_types_xml(main, test_support::kPptxMainType)},
          {"_rels/.rels", rels(types, {{"rId1", "officeDocument", s(main)}})},
          {s(main), "<p:presentation xmlns:p=\"" + s(p_ns) + "\" xmlns:r=\"" + s(kR) +
                        "\"><p:sldIdLst><p:sldId id=\"256\" r:id=\"rId7\"/></p:sldIdLst></p:presentation>"},
          {folder + "_rels/" + file + ".rels", rels(types, {{"rId7", "slide", s(slide_target)}})},
          {s(slide_part), slide}};
}

// One text shape on a slide, in the given prefixes and namespaces.
std::string slide_with(std::string_view p, std::string_view p_ns, std::string_view a, std::string_view a_ns,
                       const std::string& text) {
  const std::string P = s(p) + ":", A = s(a) + ":";
  return "<" + P + "sld xmlns:" + s(p) + "=\"" + s(p_ns) + "\" xmlns:" + s(a) + "=\"" + s(a_ns) + "\"><" + P + "cSld><" +
         P + "spTree><" + P + "sp><" + P + "nvSpPr><" + P + "cNvPr id=\"2\" name=\"t\"/><" + P + "cNvSpPr/><" + P +
         "nvPr/></" + P + "nvSpPr><" + P + "spPr/><" + P + "txBody><" + A + "bodyPr/><" + A + "p><" + A + "r><" + A +
         "t>" + text + "</" + A + "t></" + A + "r></" + A + "p></" + P + "txBody></" + P + "sp></" + P + "spTree></" +
         P + "cSld></" + P + "sld>";
}

// Every block of every section: paragraphs as their text, table rows as cells joined by "|", notes as
// "note: " and their text.
std::vector<std::string> texts(const model::Document& doc) {
  std::vector<std::string> out;
  for (const model::Section& section : doc.sections) {
    for (const model::Block& block : section.content) {
      if (const auto* p = std::get_if<model::Paragraph>(&block)) {
        if (!p->plain_text().empty()) out.push_back(p->plain_text());
      } else if (const auto* t = std::get_if<model::Table>(&block)) {
        for (const model::Row& row : t->rows) {
          std::string line;
          for (std::size_t i = 0; i < row.cells.size(); ++i) {
            if (i > 0) line += '|';
            line += row.cells[i].plain_text();
          }
          out.push_back(line);
        }
      } else if (const auto* n = std::get_if<model::Note>(&block)) {
        std::string line = "note:";
        for (const model::Paragraph& p : n->content) {
          line += ' ';
          line += p.plain_text();
        }
        out.push_back(line);
      }
    }
  }
  return out;
}

struct Case {
  std::string name;
  Parts parts;
  std::vector<std::string> want;
};

std::vector<Case> cases() {
  const std::string kSheet = R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1"><v>7</v></c></row>)";
  std::vector<Case> out;

  // Word.
  out.push_back({"Word: CDATA in a run",
                 word("word/document.xml", w_document(kW, w_para("<![CDATA[Hello CDATA]]>") + w_para("a<![CDATA[<b>]]>c"))),
                 {"Hello CDATA", "a<b>c"}});
  out.push_back({"Word: default namespace",
                 word("word/document.xml", "<document xmlns=\"" + s(kW) + "\"><body><p><r><t>Default namespace</t></r></p>"
                                           "<tbl><tr><tc><p><r><t>cell</t></r></p></tc></tr></tbl></body></document>"),
                 {"Default namespace", "cell"}});
  out.push_back({"Word: another prefix",
                 word("word/document.xml", "<wx:document xmlns:wx=\"" + s(kW) + "\"><wx:body><wx:p><wx:r><wx:t>Other prefix"
                                           "</wx:t></wx:r></wx:p></wx:body></wx:document>"),
                 {"Other prefix"}});
  out.push_back({"Word: main part and notes named by relationships",
                 word("doc/main.xml", w_document(kW, w_note_ref("1")), kTypes,
                      {{"doc/_rels/main.xml.rels", rels(kTypes, {{"rId1", "footnotes", "notes/foot.xml"}})},
                       {"doc/notes/foot.xml", footnotes(kW, "Found note")}}),
                 {"Body[^1]", "note: Found note"}});
  out.push_back({"Word: Strict",
                 word("word/document.xml", w_document(kStrictW, w_note_ref("1")), kStrictTypes,
                      {{"word/_rels/document.xml.rels", rels(kStrictTypes, {{"rId1", "footnotes", "footnotes.xml"}})},
                       {"word/footnotes.xml", footnotes(kStrictW, "Strict note")}}),
                 {"Body[^1]", "note: Strict note"}});

  // Excel.
  {
    Book b;
    b.shared_strings = "<si><t><![CDATA[Hello CDATA]]></t></si>";
    b.cells = R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="inlineStr"><is><t>in<![CDATA[line]]></t></is></c></row>)";
    out.push_back({"Excel: CDATA in shared and inline strings", excel(b), {"Hello CDATA|inline"}});
  }
  {
    Book b;
    b.prefix = "x:";
    b.shared_strings = "<x:si><x:t>Prefixed</x:t></x:si>";
    b.cells = R"(<x:row r="1"><x:c r="A1" t="s"><x:v>0</x:v></x:c><x:c r="B1"><x:v>7</x:v></x:c></x:row>)";
    out.push_back({"Excel: x prefix and ns:id", excel(b), {"Prefixed|7"}});
  }
  {
    Book b;
    b.book = "book.xml";
    b.sheet_target = "sheets/one.xml";
    b.sheet_part = "sheets/one.xml";
    b.strings_target = "text/strings.xml";
    b.strings_part = "text/strings.xml";
    b.shared_strings = "<si><t>At the root</t></si>";
    b.cells = kSheet;
    out.push_back({"Excel: workbook at the package root", excel(b), {"At the root|7"}});
  }
  {
    Book b;
    b.types = kStrictTypes;
    b.ns = kStrictS;
    b.r_ns = kStrictR;
    b.shared_strings = "<si><t>Strict</t></si>";
    b.cells = kSheet;
    out.push_back({"Excel: Strict", excel(b), {"Strict|7"}});
  }
  {
    Book b;
    b.workbook_pr = R"(<workbookPr date1904="1"/>)";
    b.after_sheets = R"(<extLst><ext uri="{140A7094-0E35-4892-8432-C4D2E57EDEB5}" )"
                     R"(xmlns:x15="http://schemas.microsoft.com/office/spreadsheetml/2010/11/main">)"
                     R"(<x15:workbookPr chartTrackingRefBase="1"/></ext></extLst>)";
    b.styles = R"(<cellXfs count="2"><xf numFmtId="0"/><xf numFmtId="14"/></cellXfs>)";
    b.shared_strings = "<si><t>Date</t></si>";
    b.cells = R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" s="1"><v>1</v></c></row>)";
    out.push_back({"Excel: 1904 dates beside an extension workbookPr", excel(b), {"Date|1904-01-02"}});
  }

  // PowerPoint.
  out.push_back({"PowerPoint: CDATA in slide text",
                 deck("ppt/presentation.xml", "slides/slide1.xml", "ppt/slides/slide1.xml",
                      slide_with("p", kP, "a", kA, "<![CDATA[Hello CDATA]]>")),
                 {"Hello CDATA"}});
  out.push_back({"PowerPoint: other prefixes",
                 deck("ppt/presentation.xml", "slides/slide1.xml", "ppt/slides/slide1.xml",
                      slide_with("pp", kP, "d", kA, "Other prefixes")),
                 {"Other prefixes"}});
  out.push_back({"PowerPoint: presentation part named by the package relationship",
                 deck("deck/show.xml", "pages/one.xml", "deck/pages/one.xml", slide_with("p", kP, "a", kA, "Moved")),
                 {"Moved"}});
  out.push_back({"PowerPoint: Strict",
                 deck("ppt/presentation.xml", "slides/slide1.xml", "ppt/slides/slide1.xml",
                      slide_with("p", kStrictP, "a", kStrictA, "Strict"), kStrictTypes, kStrictP),
                 {"Strict"}});
  return out;
}

TEST(PackageReading, PartsByRelationshipNamesByNamespaceCdataAsText) {
  // QUARN_WRITE_SEEDS=<folder> writes each package there too, as seeds for the package fuzzers.
  const char* seeds = std::getenv("QUARN_WRITE_SEEDS");
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> zip = test_support::make_zip(c.parts);
    if (seeds) {
      std::string file = c.name;
      for (char& ch : file) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      std::ofstream(std::string(seeds) + "/" + file, std::ios::binary)
          .write(reinterpret_cast<const char*>(zip.data()), static_cast<std::streamsize>(zip.size()));
    }
    auto parsed = parse_bytes(zip);
    ASSERT_TRUE(parsed) << parsed.error().message();
    EXPECT_EQ(texts(parsed->document), c.want);
  }
}

}  // namespace
}  // namespace quarn::detect

// Text that reads as Markdown stays text: each document text of the table below is written through
// the renderer in every place text goes (paragraph, heading, list item, emphasis, table cell, link
// neighbour, picture description, section name) and read back with md4c. The reader must give back
// exactly the text, and build no element that the document did not have. The same table goes
// through Word, spreadsheet and presentation packages built in code.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "commonmark/refine/refine.h"
#include "model/document.h"
#include "quarn.h"
#include "readback.h"
#include "render/markdown.h"
#include "render_fixtures.h"
#include "support/sample_docx.h"
#include "support/sample_xlsx.h"
#include "support/zip_builder.h"

namespace quarn::render::markdown {
namespace {

using namespace fixtures;
using readback::collapse_whitespace;
using readback::read_back;

// Texts a document may hold that a Markdown reader would otherwise take for markup.
const char* const kTexts[] = {
    "Dear <Customer Name>, the value is <b> here.",
    "<script>alert(1)</script>",
    "<img src=x onerror=alert(1)>",
    "Name: ______________  Date: \u00AB ___ \u00BB",
    "Cost is ~5 EUR, weight ~3 kg.",
    "~~not struck~~ and ~one~",
    "AT&amp;T and &copy; 2024 &#65; &#x41;",
    "# of items: 4",
    "###### six and ####### seven",
    "+ added later",
    "- dash first",
    "* star first",
    "2024. A good year",
    "3) third",
    "> not a quote",
    "__init__",
    "** RESULT **",
    "*emphasis* and _under_ and **strong**",
    "snake_case, 2 * 3, a * b, 5*3=15, x_1",
    "a&b <c>",
    "C# #",
    "###",
    "---",
    "***",
    "_ _ _",
    "===",
    "~~~ fence",
    "``` fence",
    "`code` and ``two``",
    "[link](http://example.com) and [ref][1] and [^1]",
    "![picture](x.png)",
    "Wow!",
    "ends with a backslash\\",
    "a\\*b and \\\\",
    "<http://example.com> and <a@b.c>",
    "<!-- not a comment -->",
    "| a | b |",
    "a|b",
    "100% ** done",
    "(*) footnote and [*]",
    "first line\n- second line",
    "title\n===",
    "a|b\n-|-",
    "one\n2. two\n# three",
    "    indented four",
    "\u00e9_\u00e9 and \u4e2d_\u6587",
};

// No element beyond those of the mark's reading (a text may lose emphasis that it cannot carry).
bool within(const std::set<std::string>& elements, const std::set<std::string>& allowed) {
  return std::includes(allowed.begin(), allowed.end(), elements.begin(), elements.end());
}

// A text as the reader should give it back: white space collapsed, as in HTML.
std::string expected(std::string_view text) { return collapse_whitespace(text); }

constexpr const char* kMark = "Zq";

// The reading without the " { #id }" blocks that refinement adds to headings.
std::string without_heading_ids(std::string text) {
  std::size_t at;
  while ((at = text.find(" { #")) != std::string::npos) {
    std::size_t end = text.find(" }", at);
    if (end == std::string::npos) break;
    text.erase(at, end + 2 - at);
  }
  return text;
}

// Renders the document made by `make` around each text and around a neutral mark; the reading of
// the text must be the mark's reading with the text in the mark's place.
void check_form(const char* form, const std::function<model::Document(const std::string&)>& make,
                const RenderOptions& options = {}) {
  SCOPED_TRACE(form);
  const readback::Reading neutral = read_back(to_markdown(make(kMark), options).value());
  ASSERT_NE(neutral.text.find(kMark), std::string::npos) << neutral.text;
  for (const char* text : kTexts) {
    SCOPED_TRACE(text);
    std::string out = to_markdown(make(text), options).value();
    readback::Reading r = read_back(out);
    std::string want = neutral.text;
    want = expected(want.replace(want.find(kMark), 2, text));
    EXPECT_EQ(r.text, want) << out;
    EXPECT_TRUE(within(r.elements, neutral.elements)) << out;
    // Refinement keeps the escapes: its output reads as the same text.
    std::string refined = quarn::commonmark::refine::refine(out);
    readback::Reading again = read_back(refined);
    again.text = without_heading_ids(again.text);
    EXPECT_EQ(again.text, want) << refined;
    EXPECT_TRUE(within(again.elements, neutral.elements)) << refined;
  }
}

model::Paragraph heading(std::string text) {
  model::Paragraph p = para(std::move(text));
  p.heading = model::HeadingLevel::H2;
  return p;
}

TEST(MarkdownEscaping, EveryPlaceTextGoes) {
  check_form("paragraph", [](const std::string& t) { return document({para(t)}); });
  check_form("between paragraphs", [](const std::string& t) { return document({para("x"), para(t), para("y")}); });
  check_form("list item", [](const std::string& t) {
    return document({list_item(model::ListType::Bullet, 0, std::nullopt, t)});
  });
  check_form("numbered item", [](const std::string& t) {
    return document({list_item(model::ListType::Numbered, 1, 3, t)});
  });
  check_form("bold", [](const std::string& t) { return document({para({run("x "), bold(t), run(" y")})}); });
  check_form("italic inside a word", [](const std::string& t) {
    return document({para({run("x"), italic(t), run("y")})});
  });
  check_form("before a link", [](const std::string& t) {
    return document({para({run(t), linked("site", "http://example.com")})});
  });
  check_form("link text", [](const std::string& t) {
    return document({para({run("see "), linked(t, "http://example.com/a b")})});
  });
  check_form("table cell", [](const std::string& t) {
    return document({table({row({cell("head"), cell("h2")}), row({cell(t), cell("z")})})});
  });
  check_form("speaker notes", [](const std::string& t) {
    model::Document d = document({para("body")});
    d.sections[0].notes = std::vector{para(t)};
    return d;
  });
  check_form("picture description", [](const std::string& t) {
    model::Document d = document({model::Image{"rId1", t, {}, {}}});
    d.resources.emplace("rId1", model::Resource::image({0x89, 'P', 'N', 'G'}, "p.png"));
    return d;
  });
  check_form("description of a picture left out", [](const std::string& t) {
    return document({model::Image{"rId9", t, {}, {}}});
  });
  check_form("sheet name", [](const std::string& t) {
    model::Document d = document({para("body")});
    d.format = model::DocumentFormat::Xlsx;
    d.sections[0].name = t;
    return d;
  });
}

TEST(MarkdownEscaping, HeadingsKeepTheirText) {
  // A heading's text is one line: its line ends read back as spaces.
  for (const char* text : kTexts) {
    SCOPED_TRACE(text);
    model::Document d = document({heading(text)});
    std::string out = to_markdown(d, {}).value();
    readback::Reading r = read_back(out);
    EXPECT_EQ(r.text, expected(text)) << out;
    EXPECT_TRUE(r.elements == std::set<std::string>{"h2"} || r.elements == std::set<std::string>{"p"}) << out;
  }
}

TEST(MarkdownEscaping, ManyLinesToEscapeInOneParagraph) {
  // Every line needs a backslash: the paragraph is rewritten once, not moved once per line.
  std::string text;
  for (int i = 0; i < 200000; ++i) text += "- a|b\n";
  std::string out = to_markdown(document({para("x"), para(text)}), {}).value();
  EXPECT_EQ(out.size(), 3 + text.size() - 1 + 200000 + 199999);
  EXPECT_TRUE(out.starts_with("x\n\n\\- a|b\n\\- a\\|b\n")) << out.substr(0, 40);
}

TEST(MarkdownEscaping, OffMeansOff) {
  RenderOptions raw;
  raw.escape_special_chars = false;
  EXPECT_EQ(to_markdown(document({para("# a <b> *c*")}), raw).value(), "# a <b> *c*");
}

// ---- through the readers, by the C interface ------------------------------------------------

std::string xml_escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string markdown_of(const test_support::PackageParts& parts) {
  test_support::ZipBuilder zip;
  for (const auto& [name, text] : parts) zip.add(name, text);
  auto bytes = zip.build();
  QuarnDocument* doc = quarn_parse_bytes(bytes.data(), bytes.size());
  if (doc == nullptr) return std::string("parse failed: ") + quarn_last_error();
  char* md = quarn_to_markdown(doc, 0);
  std::string out = md != nullptr ? md : "";
  quarn_free_string(md);
  quarn_free_document(doc);
  return out;
}

void check_package(const char* form, const std::function<test_support::PackageParts(const std::string&)>& make) {
  SCOPED_TRACE(form);
  const readback::Reading neutral = read_back(markdown_of(make(kMark)));
  ASSERT_NE(neutral.text.find(kMark), std::string::npos) << neutral.text;
  for (const char* text : kTexts) {
    // Line ends and leading blanks inside one text run mean different things to each format.
    if (std::string_view(text).find('\n') != std::string_view::npos || text[0] == ' ') continue;
    SCOPED_TRACE(text);
    std::string out = markdown_of(make(xml_escaped(text)));
    readback::Reading r = read_back(out);
    std::string want = neutral.text;
    want = expected(want.replace(want.find(kMark), 2, text));
    EXPECT_EQ(r.text, want) << out;
    EXPECT_TRUE(within(r.elements, neutral.elements)) << out;
  }
}

TEST(MarkdownEscaping, ThroughEachFormat) {
  check_package("word paragraph", [](const std::string& t) {
    return test_support::PackageParts{
        {"[Content_Types].xml", test_support::kWordContentTypes},
        {"_rels/.rels", test_support::kWordPackageRels},
        {"word/document.xml",
         test_support::word_document("<w:p><w:r><w:t xml:space=\"preserve\">" + t + "</w:t></w:r></w:p>")}};
  });
  check_package("workbook cell", [](const std::string& t) {
    return test_support::xlsx_parts(
        {{"Data", "<sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t xml:space=\"preserve\">" + t +
                      "</t></is></c></row></sheetData>"}});
  });
  check_package("sheet name", [](const std::string& t) {
    return test_support::xlsx_parts(
        {{t, "<sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>v</t></is></c></row></sheetData>"}});
  });
  check_package("slide", [](const std::string& t) {
    const std::string ns =
        R"( xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main")"
        R"( xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main")"
        R"( xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")";
    const std::string rels_head =
        R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    return test_support::PackageParts{
        {"[Content_Types].xml",
         test_support::content_types_xml("ppt/presentation.xml", test_support::kPptxMainType)},
        {"_rels/.rels", rels_head + "<Relationship Id=\"rId1\" Type=\"" + rel +
                            "officeDocument\" Target=\"ppt/presentation.xml\"/></Relationships>"},
        {"ppt/presentation.xml", "<p:presentation" + ns +
                                     "><p:sldIdLst><p:sldId id=\"256\" r:id=\"rId1\"/></p:sldIdLst></p:presentation>"},
        {"ppt/_rels/presentation.xml.rels",
         rels_head + "<Relationship Id=\"rId1\" Type=\"" + rel + "slide\" Target=\"slides/slide1.xml\"/></Relationships>"},
        {"ppt/slides/slide1.xml",
         "<p:sld" + ns +
             "><p:cSld><p:spTree><p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"s\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr>"
             "<p:spPr/><p:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r><a:t>" +
             t + "</a:t></a:r></a:p></p:txBody></p:sp></p:spTree></p:cSld></p:sld>"}};
  });
}

}  // namespace
}  // namespace quarn::render::markdown

// Presentations through the C interface: parse from bytes, then JSON, text and Markdown.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "pptx/deck.h"
#include "quarn.h"

namespace quarn::pptx {
namespace {

using testing::para;
using testing::shape;
using testing::slide;

// Copies a string returned by the library and gives it back through quarn_free_string. A null
// result becomes an empty string.
std::string take(char* s) {
  std::string out = s ? s : "";
  quarn_free_string(s);
  return out;
}

// Two slides. The first has a centre title and a subtitle. The second has a title, a paragraph of
// three runs (bold, plain, and hyperlinked through rId3), a 2x2 table and a picture of rId2.
std::vector<std::uint8_t> sample() {
  const std::string table =
      "<p:graphicFrame><a:graphic><a:graphicData><a:tbl><a:tr><a:tc><a:txBody>" + para("Name") +
      "</a:txBody></a:tc><a:tc><a:txBody>" + para("Qty") + "</a:txBody></a:tc></a:tr><a:tr><a:tc><a:txBody>" +
      para("Pens") + "</a:txBody></a:tc><a:tc><a:txBody>" + para("4") +
      "</a:txBody></a:tc></a:tr></a:tbl></a:graphicData></a:graphic></p:graphicFrame>";
  const std::string pic =
      R"(<p:pic><p:nvPicPr><p:cNvPr id="4" name="p" descr="Logo"/></p:nvPicPr><p:blipFill><a:blip r:embed="rId2"/></p:blipFill><p:spPr/></p:pic>)";
  // The media entry is built with an explicit length of 26 because its bytes include zeros. It
  // holds only a PNG signature and header chunk, enough for the width read below.
  // docProps/core.xml supplies the title "Deck".
  testing::Parts parts = testing::deck_parts(
      {slide(shape(para("Quarterly report"), R"( type="ctrTitle")") + shape(para("Second quarter"), R"( type="subTitle")")),
       slide(shape(para("Stock"), R"( type="title")") +
             shape(R"(<a:p><a:r><a:rPr b="1"/><a:t>Count</a:t></a:r><a:r><a:t> by </a:t></a:r>)"
                   R"(<a:r><a:rPr><a:hlinkClick r:id="rId3"/></a:rPr><a:t>site</a:t></a:r></a:p>)") +
             table + pic)},
      {{"ppt/media/logo.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x02\0\0\0\x03\x08\x02\0\0\0", 26)},
       {"ppt/notesSlides/notesSlide2.xml", std::string("<p:notes") + testing::kNs + "><p:cSld><p:spTree>" +
                                               shape(para("Say hello")) + "</p:spTree></p:cSld></p:notes>"},
       {"docProps/core.xml",
        R"(<cp:coreProperties xmlns:cp="c" xmlns:dc="d"><dc:title>Deck</dc:title><dc:creator>Ann</dc:creator></cp:coreProperties>)"}});
  // Replaces slide 2's relationships, so the layout link is listed again next to the image, the
  // hyperlink (with the extra true flag) and the notes slide.
  parts["ppt/slides/_rels/slide2.xml.rels"] =
      testing::rels({{"rIdL", "slideLayout", "../slideLayouts/slideLayout1.xml"},
                     {"rId2", "image", "../media/logo.png"},
                     {"rId3", "hyperlink", "https://example.com", true},
                     {"rId4", "notesSlide", "../notesSlides/notesSlide2.xml"}});
  return testing::zip(parts);
}

TEST(PptxThroughCInterface, SampleDeck) {
  const std::vector<std::uint8_t> bytes = sample();
  QuarnDocument* doc = quarn_parse_bytes(bytes.data(), bytes.size());
  ASSERT_NE(doc, nullptr) << quarn_last_error();
  // One section per slide; the logo is the only resource.
  EXPECT_EQ(quarn_section_count(doc), 2);
  EXPECT_EQ(quarn_resource_count(doc), 1);
  EXPECT_EQ(take(quarn_get_title(doc)), "Deck");

  const std::string json_text = take(quarn_to_json(doc, 0));
  auto json = nlohmann::json::parse(json_text);
  EXPECT_EQ(json["format"], "pptx");
  EXPECT_EQ(json["metadata"]["page_count"], 2);
  // Slide 1's centre title and subtitle come out as H1 and H2 headings.
  const auto& s1 = json["sections"][0];
  EXPECT_EQ(s1["name"], "Slide 1");
  EXPECT_EQ(s1["content"][0]["heading"], "H1");
  EXPECT_EQ(s1["content"][1]["heading"], "H2");
  // In slide 2, content[0] is the title and content[1] is the paragraph: its run 0 is bold and its
  // run 2 carries the link URL. The table and the image follow, and the image is named by its
  // media file.
  const auto& s2 = json["sections"][1];
  EXPECT_EQ(s2["content"][1]["runs"][0]["style"]["bold"], true);
  EXPECT_EQ(s2["content"][1]["runs"][2]["hyperlink"], "https://example.com");
  EXPECT_EQ(s2["content"][2]["type"], "Table");
  EXPECT_EQ(s2["content"][3]["type"], "Image");
  EXPECT_EQ(s2["content"][3]["resource_id"], "logo.png");
  // The notes slide reached through rId4 is attached to the section as notes.
  ASSERT_TRUE(s2.contains("notes"));
  EXPECT_EQ(s2["notes"][0]["runs"][0]["text"], "Say hello");

  // Resource info combines the width read from the image bytes with the alt text from the
  // picture's descr.
  auto info = nlohmann::json::parse(take(quarn_get_resource_info(doc, "logo.png")));
  EXPECT_EQ(info["width"], 2);
  EXPECT_EQ(info["alt_text"], "Logo");

  // Paragraphs are joined by newlines, slides are separated by a blank line and table cells by
  // tabs. The picture and the notes add no text here.
  EXPECT_EQ(take(quarn_plain_text(doc)), "Quarterly report\nSecond quarter\n\nStock\nCount by site\nName\tQty\nPens\t4");
  // With comment markers, each slide opens with an HTML comment. Notes come as a quote, the centre
  // title as a level 1 heading and the hyperlink as a Markdown link.
  const std::string md = take(quarn_to_markdown_with_options(doc, R"({"section_markers":"comment"})"));
  EXPECT_NE(md.find("<!-- slide 1: Slide 1 -->"), std::string::npos) << md;
  EXPECT_NE(md.find("<!-- slide 2: Slide 2 -->"), std::string::npos) << md;
  EXPECT_NE(md.find("> Say hello"), std::string::npos) << md;
  EXPECT_NE(md.find("# Quarterly report"), std::string::npos) << md;
  EXPECT_NE(md.find("| Pens | 4 |"), std::string::npos) << md;
  EXPECT_NE(md.find("[site](https://example.com)"), std::string::npos) << md;
  // Unlike quarn_plain_text, this output includes the notes.
  const std::string text = take(quarn_to_text(doc));
  EXPECT_NE(text.find("Say hello"), std::string::npos) << text;
  quarn_free_document(doc);
}

TEST(PptxThroughCInterface, Failures) {
  testing::Parts parts = testing::deck_parts({slide(shape(para("x")))});
  // The unclosed a:p makes the slide malformed, which quarn_parse_bytes reports with the XML error
  // kind.
  parts["ppt/slides/slide1.xml"] = "<p:sld><a:p></p:sld>";
  const std::vector<std::uint8_t> bad = testing::zip(parts);
  EXPECT_EQ(quarn_parse_bytes(bad.data(), bad.size()), nullptr);
  EXPECT_EQ(quarn_last_error_kind(), QUARN_ERROR_XML);
  parts = testing::deck_parts({slide(shape(para("x")))});
  // Without the presentation's relationships the deck cannot be read, and the error message names
  // the missing part.
  parts.erase("ppt/_rels/presentation.xml.rels");
  const std::vector<std::uint8_t> no_rels = testing::zip(parts);
  EXPECT_EQ(quarn_parse_bytes(no_rels.data(), no_rels.size()), nullptr);
  EXPECT_EQ(quarn_last_error_kind(), QUARN_ERROR_MISSING_COMPONENT);
  EXPECT_STREQ(quarn_last_error(), "Missing component: ppt/_rels/presentation.xml.rels");
}

}  // namespace
}  // namespace quarn::pptx

// The presentation reader over whole packages: slide list, sections, notes, layouts and failures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pptx/deck.h"
#include "pptx/parser.h"

namespace quarn::pptx {
namespace {

using testing::deck_parts;
using testing::kNs;
using testing::para;
using testing::Parts;
using testing::Rel;
using testing::shape;
using testing::slide;

// A failure creating the parser is passed on as an error with the same contents, so errors from
// both stages reach the Failures test through one Result.
Result<model::Document> parse(const Parts& parts) {
  auto parser = PptxParser::from_container(testing::package(parts));
  if (!parser) return make_error(parser.error());
  return parser->parse();
}

// Per section: its name, then its blocks' plain texts and its notes (after "notes:").
std::vector<std::string> outline(const model::Document& doc) {
  // Builds one line per section in the form "Slide 1: [text] notes: [text]"; the expectations
  // compare these lines.
  std::vector<std::string> out;
  for (const model::Section& s : doc.sections) {
    // A section without a name shows "?".
    std::string line = s.name.value_or("?") + ":";
    for (const model::Block& b : s.content) {
      // Only Paragraph blocks are listed; other block kinds add nothing to the line.
      if (const auto* p = std::get_if<model::Paragraph>(&b)) line += " [" + p->plain_text() + "]";
    }
    // Present but empty notes still add " notes:", which keeps them apart from no notes at all.
    if (s.notes) {
      line += " notes:";
      for (const auto& p : *s.notes) line += " [" + p.plain_text() + "]";
    }
    out.push_back(line);
  }
  return out;
}

std::string notes_part(const std::string& tree) {
  // Wraps a shape tree in a notes part with the same namespace declarations as slides.
  return std::string("<p:notes") + kNs + "><p:cSld><p:spTree>" + tree + "</p:spTree></p:cSld></p:notes>";
}

TEST(PptxParser, SlidesInPresentationOrder) {
  // deck_parts links rId1 to rId3 to slide1 to slide3, and the rewritten slide list below refers
  // to them out of order.
  Parts parts = deck_parts({slide(shape(para("first"))), slide(shape(para("second"))), slide(shape(para("third")))});
  // The second entry has no relationship id and is left out; the list order is the entries' order.
  parts["ppt/presentation.xml"] = std::string("<p:presentation") + kNs +
                                  R"(><p:sldIdLst><p:sldId id="300" r:id="rId3"/><p:sldId id="301"/>)"
                                  R"(<p:sldId id="302" r:id="rId1"/><p:sldId id="303" r:id="rId9"/></p:sldIdLst></p:presentation>)";
  // The application properties claim 12 slides and 7 words; the expectations show the page count
  // comes from the slide list (3) while the word count is taken from this part.
  parts["docProps/app.xml"] = R"(<Properties><Slides>12</Slides><Words>7</Words></Properties>)";
  // Slide 3 is marked show="0" yet still appears first with its text, so hidden slides are kept.
  parts["ppt/slides/slide3.xml"] = std::string("<p:sld") + kNs + R"( show="0"><p:cSld><p:spTree>)" +
                                   shape(para("third")) + "</p:spTree></p:cSld></p:sld>";
  auto doc = parse(parts);
  ASSERT_TRUE(doc) << doc.error().message();
  EXPECT_EQ(doc->format, model::DocumentFormat::Pptx);
  // Order: rId3 gives slide3's "third", the entry without r:id is dropped, rId1 gives "first", and
  // rId9, naming no relationship, still yields an empty third section; names follow list position,
  // not ids or file numbers.
  EXPECT_EQ(outline(*doc), (std::vector<std::string>{"Slide 1: [third]", "Slide 2: [first]", "Slide 3:"}));
  // The section index is zero-based.
  EXPECT_EQ(doc->sections[2].index, 2u);
  EXPECT_EQ(doc->metadata.page_count, 3u);
  EXPECT_EQ(doc->metadata.word_count, 7u);
}

TEST(PptxParser, EmptyPresentation) {
  // No slides gives an empty slide list and an empty relationship part; this parses without error.
  auto doc = parse(deck_parts({}));
  ASSERT_TRUE(doc) << doc.error().message();
  EXPECT_TRUE(doc->sections.empty());
  EXPECT_EQ(doc->metadata.page_count, 0u);
}

TEST(PptxParser, SlidePaths) {
  struct Case {
    const char* target;
    const char* expected;
  };
  // Targets resolve against ppt/: a plain relative path and a path from the package root both
  // reach ppt/slides/slide1.xml, while "../slides/slide1.xml" names slides/slide1.xml, which does
  // not exist, so the slide stays an empty section rather than failing.
  const Case cases[] = {{"slides/slide1.xml", "Slide 1: [x]"},
                        {"/ppt/slides/slide1.xml", "Slide 1: [x]"},
                        {"../slides/slide1.xml", "Slide 1:"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    Parts parts = deck_parts({slide(shape(para("x")))});
    parts["ppt/_rels/presentation.xml.rels"] = testing::rels({{"rId1", "slide", c.target}});
    auto doc = parse(parts);
    ASSERT_TRUE(doc) << doc.error().message();
    EXPECT_EQ(outline(*doc), std::vector<std::string>{c.expected});
  }
}

TEST(PptxParser, Notes) {
  const std::string notes_text =
      R"(<p:sp><p:txBody><a:p><a:r><a:rPr b="1" i="false" u="sng" strike="sngStrike"><a:hlinkClick r:id="rId2"/></a:rPr>)"
      R"(<a:t>a &amp; b</a:t></a:r><a:br/><a:r><a:t>world</a:t></a:r></a:p></p:txBody></p:sp>)" +
      shape(R"(<a:p><a:fld id="{2}" type="slidenum"><a:t>1</a:t></a:fld></a:p>)", R"( type="sldNum")");
  // Notes parts exist for numbers 1, 2 and 9; notes 1 gets its own relationship part with an
  // external hyperlink.
  Parts parts = deck_parts({slide(shape(para("s1"))), slide(shape(para("s2"))), slide(shape(para("s3")))},
                           {{"ppt/notesSlides/notesSlide1.xml", notes_part(notes_text)},
                            {"ppt/notesSlides/_rels/notesSlide1.xml.rels",
                             testing::rels({{"rId2", "hyperlink", "https://example.com", true}})},
                            {"ppt/notesSlides/notesSlide2.xml", notes_part(shape(para("only notes")))},
                            {"ppt/notesSlides/notesSlide9.xml", notes_part(shape(para("by relationship")))}});
  const testing::Rel layout{"rIdL", "slideLayout", "../slideLayouts/slideLayout1.xml"};
  parts["ppt/slides/_rels/slide1.xml.rels"] =
      testing::rels({layout, {"rIdN", "notesSlide", "../notesSlides/notesSlide1.xml"}});
  // Slide 3's notes part is named by its relationship, not by its number.
  parts["ppt/slides/_rels/slide3.xml.rels"] =
      testing::rels({layout, {"rIdN", "notesSlide", "../notesSlides/notesSlide9.xml"}});
  // Slide 2 has neither part nor relationships: its notes are found by its name.
  parts.erase("ppt/slides/slide2.xml");
  // Slide 2 stays in the presentation list with neither part nor relationships.
  parts.erase("ppt/slides/_rels/slide2.xml.rels");
  auto doc = parse(parts);
  ASSERT_TRUE(doc) << doc.error().message();
  // "a &amp; b" decodes to "a & b" and the a:br becomes a newline in the same paragraph; slide 2
  // has no content, only the notes found by its name.
  EXPECT_EQ(outline(*doc), (std::vector<std::string>{"Slide 1: [s1] notes: [a & b\nworld]", "Slide 2: notes: [only notes]",
                                                     "Slide 3: [s3] notes: [by relationship]"}));
  // The first run of the first notes paragraph on slide 1.
  const model::TextRun& run = (*doc->sections[0].notes)[0].runs[0];
  EXPECT_TRUE(run.style.bold);
  EXPECT_FALSE(run.style.italic);
  EXPECT_TRUE(run.style.underline);
  EXPECT_TRUE(run.style.strikethrough);
  // The link is resolved through the notes part's own relationships to the external target.
  EXPECT_EQ(run.hyperlink, "https://example.com");

  // A notes part whose only text is the page's slide-number field gives no notes; a slide with
  // relationships but no notes relationship has none, whatever part carries its number.
  parts["ppt/notesSlides/notesSlide1.xml"] =
      notes_part(shape(R"(<a:p><a:fld type="slidenum"><a:t>1</a:t></a:fld></a:p>)", R"( type="sldNum" idx="4")"));
  // Slide 3's relationships now name only the layout, and a notesSlide3 part matching its number
  // is added; the expectation shows it is not used.
  parts["ppt/slides/_rels/slide3.xml.rels"] = testing::rels({layout});
  parts["ppt/notesSlides/notesSlide3.xml"] = notes_part(shape(para("stray")));
  doc = parse(parts);
  ASSERT_TRUE(doc) << doc.error().message();
  // Notes holding only the slide-number field count as no notes, not as empty ones.
  EXPECT_FALSE(doc->sections[0].notes.has_value());
  EXPECT_FALSE(doc->sections[2].notes.has_value());
}

TEST(PptxParser, SlideOutsideTheUsualNamesIsNotItsOwnNotes) {
  Parts parts = deck_parts({slide(shape(para("x")))});
  // Slide 1's relationship points outside ppt/slides; the unreferenced ppt/slides/slide1.xml is
  // ignored.
  parts["ppt/_rels/presentation.xml.rels"] = testing::rels({{"rId1", "slide", "slides2/s1.xml"}});
  parts["ppt/slides2/s1.xml"] = slide(shape(para("odd")));
  auto doc = parse(parts);
  ASSERT_TRUE(doc) << doc.error().message();
  // Only the text of the referenced part appears, and no notes are found for it.
  EXPECT_EQ(outline(*doc), std::vector<std::string>{"Slide 1: [odd]"});
}

// Relationship types are matched by their ending, so Strict packages (types under
// http://purl.oclc.org/ooxml/) find their notes, layouts and masters like transitional ones.
TEST(PptxParser, RelationshipTypesMatchedByEnding) {
  // The master numbers its body text: the slide's body paragraph shows the layout and master were found.
  const std::string master = std::string("<p:sldMaster") + kNs + "><p:cSld><p:spTree/></p:cSld><p:txStyles><p:bodyStyle>" +
                             "<a:lvl1pPr><a:buAutoNum type=\"arabicPeriod\"/></a:lvl1pPr></p:bodyStyle></p:txStyles></p:sldMaster>";
  // The layout's empty body placeholder links the slide's body to the master's body style.
  const std::string layout = std::string("<p:sldLayout") + kNs + "><p:cSld><p:spTree>" +
                             shape("", R"( type="body" idx="1")") + "</p:spTree></p:cSld></p:sldLayout>";
  // The slide's body placeholder can get list numbering only through the layout and master
  // relationships.
  const std::string tree = shape(para("Body"), R"( type="body" idx="1")");
  const std::string strict = "http://purl.oclc.org/ooxml/officeDocument/relationships/";
  struct Case {
    const char* name;
    std::string namespace_uri;  // replaces the transitional one in every relationship type
    std::string notes_type;     // the last segment of the slide's notes relationship type
    bool notes_external;
    std::vector<std::string> want;
  };
  const std::vector<Case> cases = {
      {"transitional", testing::kRelNs, "notesSlide", false, {"Slide 1: [Body] notes: [spoken]"}},
      {"strict", strict, "notesSlide", false, {"Slide 1: [Body] notes: [spoken]"}},
      {"strict, a type that only begins with the ending", strict, "notesSlides", false, {"Slide 1: [Body]"}},
      {"strict, an external notes target", strict, "notesSlide", true, {"Slide 1: [Body]"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Parts parts = deck_parts({slide(tree)}, {{"ppt/slideMasters/slideMaster1.xml", master},
                                             {"ppt/slideLayouts/slideLayout1.xml", layout},
                                             {"ppt/notesSlides/notesSlide7.xml", notes_part(shape(para("spoken")))}});
    parts["ppt/slides/_rels/slide1.xml.rels"] =
        testing::rels({{"rIdL", "slideLayout", "../slideLayouts/slideLayout1.xml"},
                       {"rIdN", c.notes_type, "../notesSlides/notesSlide7.xml", c.notes_external}});
    // Rewrites the namespace in every relationship part, including the layout's and the default
    // ones; `at` moves past the inserted text, which in the transitional case equals the searched
    // text, so the loop ends instead of finding the same spot again.
    for (auto& [name, text] : parts) {
      if (!name.ends_with(".rels")) continue;
      for (std::size_t at = 0; (at = text.find(testing::kRelNs, at)) != std::string::npos; at += c.namespace_uri.size())
        text.replace(at, std::string_view(testing::kRelNs).size(), c.namespace_uri);
    }
    auto doc = parse(parts);
    ASSERT_TRUE(doc) << doc.error().message();
    EXPECT_EQ(outline(*doc), c.want);
    // The first block is the body paragraph; its list number of 1 shows the master's arabicPeriod
    // style reached it, so layout and master were found in every case.
    const auto& body = std::get<model::Paragraph>(doc->sections[0].content[0]);
    ASSERT_TRUE(body.list_info.has_value());
    EXPECT_EQ(body.list_info->number, 1u);
  }
}

// What layout and master placeholders hold is prompt text: a slide placeholder left empty shows none
// of it, in any output.
TEST(PptxParser, NoPromptTextFromLayoutOrMaster) {
  // The master's title, body, footer and date placeholders all hold text.
  const std::string master = std::string("<p:sldMaster") + kNs + "><p:cSld><p:spTree>" +
                             shape(para("Master title"), R"( type="title")") +
                             shape(para("Master body"), R"( type="body" idx="1")") +
                             shape(para("Footer text"), R"( type="ftr")") +
                             shape(para("Date text"), R"( type="dt")") + "</p:spTree></p:cSld></p:sldMaster>";
  // The layout has a bold title and a placeholder matched only by idx 2.
  const std::string layout = std::string("<p:sldLayout") + kNs + "><p:cSld><p:spTree>" +
                             shape("<a:p><a:r><a:rPr b=\"1\"/><a:t>Layout title</a:t></a:r></a:p>", R"( type="title")") +
                             shape(para("Layout index 2"), R"( idx="2")") + "</p:spTree></p:cSld></p:sldLayout>";
  // The slide holds the same five placeholders, all empty.
  const std::string tree = shape("", R"( type="title")") + shape("", R"( type="body" idx="1")") +
                           shape("", R"( idx="2")") + shape("", R"( type="ftr")") + shape("", R"( type="dt")");
  Parts parts = deck_parts({slide(tree)}, {{"ppt/slideMasters/slideMaster1.xml", master},
                                           {"ppt/slideLayouts/slideLayout1.xml", layout}});
  auto doc = parse(parts);
  ASSERT_TRUE(doc) << doc.error().message();
  // No text at all comes from layout or master, including footer, date and the idx-only
  // placeholder.
  EXPECT_EQ(outline(*doc), std::vector<std::string>{"Slide 1:"});
}

TEST(PptxParser, BackgroundPicture) {
  Parts parts = deck_parts(
      {std::string("<p:sld") + kNs +
       R"(><p:cSld><p:bg><p:bgPr><a:blipFill><a:blip r:embed="rId5"/></a:blipFill></p:bgPr></p:bg><p:spTree/></p:cSld></p:sld>)"});
  // The background blip refers to rId5 in the slide's relationships.
  parts["ppt/slides/_rels/slide1.xml.rels"] = testing::rels({{"rId5", "image", "../media/back.jpeg"}});
  auto doc = parse(parts);
  ASSERT_TRUE(doc) << doc.error().message();
  // The section records only the file name of the picture, not its path.
  EXPECT_EQ(doc->sections[0].background_image, "back.jpeg");
}

TEST(PptxParser, Failures) {
  // The valid base package links slide 1 to its layout and to a notes part with an empty shape
  // tree.
  const Parts good = deck_parts(
      {slide(shape(para("x")))},
      {{"ppt/notesSlides/notesSlide1.xml", notes_part("")},
       {"ppt/slides/_rels/slide1.xml.rels",
        testing::rels({{"rIdL", "slideLayout", "../slideLayouts/slideLayout1.xml"},
                       {"rIdN", "notesSlide", "../notesSlides/notesSlide1.xml"}})}});
  struct Case {
    const char* name;
    std::string part;
    std::string text;  // empty: the part is removed
    Error::Kind kind;
    std::string message;
  };
  // Since an empty text removes a part, the blank cases use a single space; a missing part gives
  // MissingComponent, a blank relationship part XmlParseIn with its path, and ill-formed XML
  // XmlParse.
  const Case cases[] = {
      {"no presentation relationships", "ppt/_rels/presentation.xml.rels", "", Error::Kind::MissingComponent,
       "Missing component: ppt/_rels/presentation.xml.rels"},
      {"blank presentation relationships", "ppt/_rels/presentation.xml.rels", " ", Error::Kind::XmlParseIn,
       "XML parse error in ppt/_rels/presentation.xml.rels: relationship file is empty"},
      {"no presentation part", "ppt/presentation.xml", "", Error::Kind::MissingComponent,
       "Missing component: ppt/presentation.xml"},
      {"ill-formed presentation part", "ppt/presentation.xml", "<p:presentation><p:sldIdLst></p:presentation>",
       Error::Kind::XmlParse, ""},
      {"ill-formed slide", "ppt/slides/slide1.xml", "<p:sld><a:p></p:sld>", Error::Kind::XmlParse, ""},
      {"blank slide relationships", "ppt/slides/_rels/slide1.xml.rels", " ", Error::Kind::XmlParseIn,
       "XML parse error in ppt/slides/_rels/slide1.xml.rels: relationship file is empty"},
      {"blank layout relationships", "ppt/slideLayouts/_rels/slideLayout1.xml.rels", " ", Error::Kind::XmlParseIn,
       "XML parse error in ppt/slideLayouts/_rels/slideLayout1.xml.rels: relationship file is empty"},
      {"ill-formed notes", "ppt/notesSlides/notesSlide1.xml", "<p:notes><a:p></p:notes>", Error::Kind::XmlParse, ""},
      {"blank notes relationships", "ppt/notesSlides/_rels/notesSlide1.xml.rels", " ", Error::Kind::XmlParseIn,
       "XML parse error in ppt/notesSlides/_rels/notesSlide1.xml.rels: relationship file is empty"},
      {"ill-formed core properties", "docProps/core.xml", "<cp:coreProperties></x>", Error::Kind::XmlParseIn, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Parts parts = good;
    if (c.text.empty())
      parts.erase(c.part);
    else
      parts[c.part] = c.text;
    auto doc = parse(parts);
    ASSERT_FALSE(doc);
    EXPECT_EQ(doc.error().kind(), c.kind);
    // Cases with no message check only the kind of error.
    if (!c.message.empty()) {
      EXPECT_EQ(doc.error().message(), c.message);
    }
  }
  // Missing layout, master and their relationship parts are no failure.
  for (const char* part : {"ppt/slideLayouts/slideLayout1.xml", "ppt/slideMasters/slideMaster1.xml",
                           "ppt/slideLayouts/_rels/slideLayout1.xml.rels", "ppt/slides/_rels/slide1.xml.rels"}) {
    SCOPED_TRACE(part);
    Parts parts = good;
    parts.erase(part);
    auto doc = parse(parts);
    ASSERT_TRUE(doc) << doc.error().message();
    EXPECT_EQ(outline(*doc), std::vector<std::string>{"Slide 1: [x]"});
  }
}

}  // namespace
}  // namespace quarn::pptx

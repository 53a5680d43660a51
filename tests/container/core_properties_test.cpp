// Core and app properties into Metadata.
#include <gtest/gtest.h>

#include "container/ooxml_container.h"
#include "support/zip_builder.h"

namespace quarn::container {
namespace {

using test_support::ZipBuilder;

// Builds a package that always holds word/document.xml, stores core.xml and deflates app.xml, each
// only when its text is non-empty and wrapped in its root element; an open failure is passed back
// as the error, otherwise the parsed Metadata.
Result<model::Metadata> metadata(const std::string& core, const std::string& app) {
  ZipBuilder b;
  b.add("word/document.xml", "<w:document/>");
  if (!core.empty()) b.add("docProps/core.xml", "<cp:coreProperties>" + core + "</cp:coreProperties>");
  if (!app.empty()) b.add_deflated("docProps/app.xml", "<Properties>" + app + "</Properties>");
  auto c = OoxmlContainer::from_bytes(b.build());
  if (!c) return make_error(c.error());
  return c->parse_core_metadata();
}

// With neither docProps part present the call still succeeds and every member equals a default
// Metadata, so absence is not an error.
TEST(CoreProperties, AbsentPartsGiveEmptyMetadata) {
  auto m = metadata("", "");
  ASSERT_TRUE(m);
  EXPECT_EQ(*m, model::Metadata{});
}

// Core text is taken as written apart from XML decoding: the title keeps its spaces, &amp; and the
// numeric reference are decoded while the unknown &foo; stays literal, CRLF becomes LF, and
// keywords split on commas and semicolons, trimmed, with empty items dropped. The Application
// inside core.xml is ignored in favour of app.xml, and counts accept a leading plus and
// surrounding spaces.
TEST(CoreProperties, ReadsCoreMembers) {
  auto m = metadata(
      "<dc:title>  Annual report  </dc:title><dc:creator>A &amp; B</dc:creator>"
      "<dc:subject>&#x2014;&foo;</dc:subject><dc:description>one\r\ntwo</dc:description>"
      "<cp:keywords>alpha, beta;;gamma , </cp:keywords>"
      "<dcterms:created xsi:type=\"dcterms:W3CDTF\">2024-01-02T03:04:05Z</dcterms:created>"
      "<dcterms:modified>m</dcterms:modified><cp:lastModifiedBy>me</cp:lastModifiedBy>"
      "<Application>ignored here</Application>",
      "<Application>Writer</Application><Pages>+12</Pages><Words> 7 </Words>");
  ASSERT_TRUE(m) << m.error().message();
  EXPECT_EQ(m->title, "  Annual report  ");
  EXPECT_EQ(m->author, "A & B");
  EXPECT_EQ(m->subject, "\xE2\x80\x94&foo;");
  EXPECT_EQ(m->description, "one\ntwo");
  EXPECT_EQ(m->keywords, (std::vector<std::string>{"alpha", "beta", "gamma"}));
  EXPECT_EQ(m->created, "2024-01-02T03:04:05Z");
  EXPECT_EQ(m->modified, "m");
  EXPECT_EQ(m->last_modified_by, "me");
  EXPECT_EQ(m->application, "Writer");
  EXPECT_EQ(m->page_count, 12u);
  EXPECT_EQ(m->word_count, 7u);
}

// Only the title is checked: a later element replaces an earlier one, a self-closing tag leaves it
// absent while an empty pair gives "", a child element leaves it absent, and CDATA is appended
// verbatim with no entity decoding.
TEST(CoreProperties, ElementRules) {
  struct Case {
    const char* name;
    std::string core;
    std::optional<std::string> title;
  };
  const Case cases[] = {
      {"second title wins", "<dc:title>a</dc:title><dc:title>b</dc:title>", "b"},
      {"empty-element tag leaves it absent", "<dc:title/>", std::nullopt},
      {"start and end give empty", "<dc:title></dc:title>", ""},
      {"nested element takes over", "<dc:title>A<x>B</x>C</dc:title>", std::nullopt},
      {"CDATA is text", "<dc:title>a<![CDATA[b&amp;]]>c</dc:title>", "ab&amp;c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = metadata(c.core, "");
    ASSERT_TRUE(m) << m.error().message();
    EXPECT_EQ(m->title, c.title);
  }
}

// Slides fills page_count: in the first case Pages is invalid, and in the second Slides 3 wins
// over the valid Pages 9 after it. 4294967296 is one past the largest uint32 and leaves the count
// absent, while 4294967295 fits; decimals, trailing letters, a doubled sign and empty text also
// leave it absent.
TEST(CoreProperties, Counts) {
  struct Case {
    const char* app;
    std::optional<std::uint32_t> pages;
    std::optional<std::uint32_t> words;
  };
  const Case cases[] = {
      {"<Pages>-1</Pages><Slides>5</Slides>", 5, std::nullopt},
      {"<Slides>3</Slides><Pages>9</Pages>", 3, std::nullopt},
      {"<Words>4294967296</Words>", std::nullopt, std::nullopt},
      {"<Words>4294967295</Words>", std::nullopt, 4294967295u},
      {"<Pages>1.5</Pages><Pages>2x</Pages><Pages>++3</Pages><Pages></Pages>", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.app);
    auto m = metadata("", c.app);
    ASSERT_TRUE(m) << m.error().message();
    EXPECT_EQ(m->page_count, c.pages);
    EXPECT_EQ(m->word_count, c.words);
  }
}

// A mismatched end tag is an XmlParseIn error located at core.xml even though app.xml is fine, and
// a stray end tag in app.xml is located there instead.
TEST(CoreProperties, IllFormedPartsAreLocated) {
  auto core = metadata("<dc:title>x</dc:subject>", "<Pages>1</Pages>");
  ASSERT_FALSE(core);
  EXPECT_EQ(core.error().kind(), Error::Kind::XmlParseIn);
  EXPECT_EQ(core.error().location(), "docProps/core.xml");
  auto app = metadata("<dc:title>x</dc:title>", "</Pages>");
  ASSERT_FALSE(app);
  EXPECT_EQ(app.error().location(), "docProps/app.xml");
}

}  // namespace
}  // namespace quarn::container
